#pragma once

#include <cstddef>
#include <string>

#include <Poco/AutoPtr.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>

#include "Logging/LineLimitScope.h"
#include "Logging/LogStream.h"

namespace Logging {

class CompoundLogChannel;

/// The logging facade of the web-interface libraries: one process-wide logger and level, a
/// time and thread prefix per line, and a fan-out channel that carries every line to the
/// application's channel and to the host.
///
/// A line is composed only when the level admits it and, while the lines go to the fan-out
/// channel (the root logger as ConfigureLogging set it up), some channel of the fan-out would
/// pass it on (SelectiveChannel): a line that nobody would see costs a level check. While a
/// LineLimitScope lives on a thread, that thread's Warning and Error lines (and its
/// ZUNO_LOG_INFO_LIMITED lines) pass only as the scope's LineLimiter lets them.
///
/// Threads: any thread may log. SetLogger, SetLogLevel and the channels are set up before
/// other threads log; ConfigureLogging is serialised by its own mutex.
class Log
{
public:
  static Poco::Logger& Logger();
  static int GetLogLevel();
  /// The level admits the priority and a line of it would reach some channel.
  static bool IsLogLevelActive(Poco::Message::Priority priority);
  /// Bit p set for each priority p that IsLogLevelActive admits now: while it stays the same,
  /// the same work composes the same lines.
  static unsigned ActivePriorities();

  /// Replaces the facade's logger (empty: back to the root logger) and gives it the stored
  /// level. The flag is accepted for callers of the old form and changes nothing.
  static void SetLogger(Poco::AutoPtr<Poco::Logger>& logger, bool flag);

  static void SetLogLevel(Poco::Message::Priority level, const std::string& component);

  /// Creates the fan-out channel with the host channel on the root logger once, and logs the
  /// current level on every call.
  static void ConfigureLogging(const std::string& component);

  /// The fan-out channel (configured on first use); lives until the end of the process.
  static CompoundLogChannel* GetCompoundLogChannel();

  static std::string logLevelToString(Poco::Message::Priority priority);

  static std::string getComponentIdent_SR() { return "service-registry"; }
  static std::string getComponentIdent_CS() { return "car-service"; }
  static std::string getComponentIdent_MockService() { return "mock-service"; }
  static std::string getComponentIdent_HmiSimu() { return "hmi-simu"; }
  static std::string getComponentIdent_SystemServiceProv() { return "system-service-provider"; }
};

/// The word that begins a line of the priority ("Info: " for information).
const char* logLevelWord(Poco::Message::Priority priority);

/// Most bytes of a client's text that a log line shows.
const std::size_t CLIENT_TEXT_SHOWN = 1024;

/// A client's text (a WebSocket message, an HTTP body, a request line or URI, a header value)
/// as a log line shows it: a text of up to CLIENT_TEXT_SHOWN bytes as it is; a longer one cut
/// there (before a UTF-8 character the cut would split) and followed by "... (", its length and
/// " bytes)". The client decides how long its text is, not how much the log takes. mask, when
/// given, is applied to the part shown only (e.g. to hide credentials), so that a long text costs
/// no more than that part.
std::string clientText(const std::string& text, std::string (*mask)(const std::string&) = nullptr);

}  // namespace Logging

// One log statement: nothing is built unless the level is active and, for a limited line, the
// thread's LineLimitScope (if any) lets it pass. The text ends with '\n'; characters after the
// last line break are not logged.
#define ZUNO_LOG_LINE(priority, limited)                                                              \
  if (!::Logging::Log::IsLogLevelActive(priority) ||                                                 \
      ((limited) && !::Logging::LineLimitScope::admits(priority)))                                    \
  {                                                                                                   \
  }                                                                                                   \
  else                                                                                                \
    ::Logging::LogStream(::Logging::Log::Logger(), priority).addDefaultOutput(__FILE__, __LINE__)     \
      << ::Logging::logLevelWord(priority)

#define ZUNO_LOG_STATEMENT(priority) ZUNO_LOG_LINE(priority, ::Logging::LineLimitScope::limits(priority))

#define ZUNO_LOG_FATAL ZUNO_LOG_STATEMENT(::Poco::Message::PRIO_FATAL)
#define ZUNO_LOG_CRITICAL ZUNO_LOG_STATEMENT(::Poco::Message::PRIO_CRITICAL)
#define ZUNO_LOG_ERROR ZUNO_LOG_STATEMENT(::Poco::Message::PRIO_ERROR)
#define ZUNO_LOG_WARNING ZUNO_LOG_STATEMENT(::Poco::Message::PRIO_WARNING)
#define ZUNO_LOG_NOTICE ZUNO_LOG_STATEMENT(::Poco::Message::PRIO_NOTICE)
#define ZUNO_LOG_INFO ZUNO_LOG_STATEMENT(::Poco::Message::PRIO_INFORMATION)
#define ZUNO_LOG_DEBUG ZUNO_LOG_STATEMENT(::Poco::Message::PRIO_DEBUG)
#define ZUNO_LOG_TRACE ZUNO_LOG_STATEMENT(::Poco::Message::PRIO_TRACE)
// An Info line that a peer can repeat at will (a refused request): held back like a Warning.
#define ZUNO_LOG_INFO_LIMITED ZUNO_LOG_LINE(::Poco::Message::PRIO_INFORMATION, true)
