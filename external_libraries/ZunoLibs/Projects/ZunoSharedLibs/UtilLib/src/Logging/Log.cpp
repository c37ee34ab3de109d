#include "Logging/Log.h"

#include <atomic>
#include <mutex>

#include <Poco/Mutex.h>

#include "Logging/CompoundLogChannel.h"
#include "Logging/OEMLogOutputChannel.h"

namespace Logging {

namespace {
// The process-wide state of the facade. The logger pointer is atomic so that a line logged on
// one thread never sees a torn value while the logger is replaced; the logger objects
// themselves stay alive in Poco's registry of loggers.
struct LogState
{
  std::mutex loggerMutex;  // guards logger (the owning pointer)
  Poco::AutoPtr<Poco::Logger> logger;
  std::atomic<Poco::Logger*> current{nullptr};
  std::atomic<int> storedLevel{Poco::Message::PRIO_INFORMATION};
  // Set once, before configured is raised, and never changed afterwards.
  Poco::AutoPtr<CompoundLogChannel> fanOut;
  std::atomic<bool> configured{false};
};

LogState& state()
{
  static LogState* const logState = new LogState();  // outlives every static that logs at exit
  return *logState;
}

Poco::FastMutex& configurationMutex()
{
  static Poco::FastMutex mutex;
  return mutex;
}

std::string componentText(const std::string& component)
{
  return component.empty() ? std::string("unknown") : component;
}
}  // namespace

const char* logLevelWord(Poco::Message::Priority priority)
{
  switch (priority)
  {
  case Poco::Message::PRIO_FATAL: return "Fatal: ";
  case Poco::Message::PRIO_CRITICAL: return "Critical: ";
  case Poco::Message::PRIO_ERROR: return "Error: ";
  case Poco::Message::PRIO_WARNING: return "Warning: ";
  case Poco::Message::PRIO_NOTICE: return "Notice: ";
  case Poco::Message::PRIO_INFORMATION: return "Info: ";
  case Poco::Message::PRIO_DEBUG: return "Debug: ";
  case Poco::Message::PRIO_TRACE: return "Trace: ";
  }
  return "";
}

std::string clientText(const std::string& text, std::string (*mask)(const std::string&))
{
  if (text.size() <= CLIENT_TEXT_SHOWN)
  {
    return mask != nullptr ? mask(text) : text;
  }
  std::size_t shown = CLIENT_TEXT_SHOWN;
  // Back over the continuation bytes of a character the cut would split (at most three).
  for (std::size_t back = 0; back < 3 && (static_cast<unsigned char>(text[shown]) & 0xC0) == 0x80; ++back)
  {
    --shown;
  }
  if ((static_cast<unsigned char>(text[shown]) & 0xC0) == 0x80)
  {
    shown = CLIENT_TEXT_SHOWN;  // no UTF-8 at all: cut where the bound is
  }
  const std::string part = text.substr(0, shown);
  return (mask != nullptr ? mask(part) : part) + "... (" + std::to_string(text.size()) + " bytes)";
}

Poco::Logger& Log::Logger()
{
  Poco::Logger* logger = state().current.load();
  return logger != nullptr ? *logger : Poco::Logger::root();
}

int Log::GetLogLevel()
{
  return Logger().getLevel();
}

bool Log::IsLogLevelActive(Poco::Message::Priority priority)
{
  auto& s = state();
  Poco::Logger* const own = s.current.load();
  if ((own != nullptr ? *own : Poco::Logger::root()).getLevel() < static_cast<int>(priority))
  {
    return false;
  }
  // A logger of SetLogger's has channels of its own: its lines are built as the level says.
  return own != nullptr || !s.configured.load() || s.fanOut->takes(priority);
}

unsigned Log::ActivePriorities()
{
  unsigned active = 0;
  const int level = Logger().getLevel();
  for (int priority = Poco::Message::PRIO_FATAL; priority <= Poco::Message::PRIO_TRACE && priority <= level; ++priority)
  {
    if (IsLogLevelActive(static_cast<Poco::Message::Priority>(priority)))
    {
      active |= 1u << priority;
    }
  }
  return active;
}

void Log::SetLogger(Poco::AutoPtr<Poco::Logger>& logger, bool /*flag*/)
{
  auto& s = state();
  {
    std::lock_guard<std::mutex> lock(s.loggerMutex);
    s.logger = logger;
    s.current.store(logger.get());
  }
  Logger().setLevel(s.storedLevel.load());
}

void Log::SetLogLevel(Poco::Message::Priority level, const std::string& component)
{
  Logger().setLevel(level);
  state().storedLevel.store(level);
  ZUNO_LOG_FATAL << "Log level changed to: " << logLevelToString(level) << " - component: " << componentText(component)
                 << '\n';
}

void Log::ConfigureLogging(const std::string& component)
{
  {
    Poco::FastMutex::ScopedLock lock(configurationMutex());
    auto& s = state();
    if (!s.configured.load())
    {
      Poco::Logger& root = Poco::Logger::root();
      s.fanOut = new CompoundLogChannel();
      s.fanOut->addChannel(Poco::AutoPtr<Poco::Channel>(new OEMLogOutputChannel()));
      root.setChannel(s.fanOut);
      root.setLevel(s.storedLevel.load());
      s.configured.store(true);
    }
  }
  ZUNO_LOG_FATAL << "Current log level after configuration: "
                 << logLevelToString(static_cast<Poco::Message::Priority>(GetLogLevel()))
                 << " - component: " << componentText(component) << '\n';
}

CompoundLogChannel* Log::GetCompoundLogChannel()
{
  ConfigureLogging("");
  return state().fanOut.get();
}

std::string Log::logLevelToString(Poco::Message::Priority priority)
{
  switch (static_cast<int>(priority))
  {
  case Poco::Message::PRIO_FATAL: return "Fatal";
  case Poco::Message::PRIO_CRITICAL: return "Critical";
  case Poco::Message::PRIO_ERROR: return "Error";
  case Poco::Message::PRIO_WARNING: return "Warning";
  case Poco::Message::PRIO_NOTICE: return "Notice";
  case Poco::Message::PRIO_INFORMATION: return "Information";
  case Poco::Message::PRIO_DEBUG: return "Debug";
  case Poco::Message::PRIO_TRACE: return "Trace";
  default: return "unknown";
  }
}

}  // namespace Logging
