/*
 * Builds the start of each log line, a time of day with milliseconds and, on a Poco thread, its
 * id, and counts per thread how many statements were composed.
 */
#include "Logging/LogStream.h"

#include <iomanip>

#include <Poco/DateTimeFormatter.h>
#include <Poco/Thread.h>
#include <Poco/Timestamp.h>

namespace Logging {

namespace {
thread_local std::uint64_t composedStatements = 0;
}  // namespace

LogStream::LogStream(Poco::Logger& logger, Poco::Message::Priority priority) : Poco::LogStream(logger, priority)
{
  ++composedStatements;
}

std::uint64_t LogStream::composedOnThisThread()
{
  return composedStatements;
}

LogStream& LogStream::addDefaultOutput(const char* /*file*/, int /*line*/)
{
  std::string time;
  getTimeStampString(time);
  *this << time << ' ';
  const Poco::Thread* thread = Poco::Thread::current();
  // Poco::Thread::current gives null on a thread that Poco did not start, such as the main thread,
  // so no id is written there.
  if (thread != nullptr)
  {
    *this << "tid:" << std::setw(4) << thread->id() << std::setw(0) << ' ';
  }
  return *this;
}

void getTimeStampString(std::string& out)
{
  out = Poco::DateTimeFormatter::format(Poco::Timestamp(), "%H:%M:%S.%i");
}

}  // namespace Logging
