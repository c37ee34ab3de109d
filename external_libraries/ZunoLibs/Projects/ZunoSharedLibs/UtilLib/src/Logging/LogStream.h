#pragma once

#include <cstdint>
#include <string>

#include <Poco/LogStream.h>

namespace Logging {

/// One log statement's stream: each completed line goes to the logger as one message.
class LogStream : public Poco::LogStream
{
public:
  LogStream(Poco::Logger& logger, Poco::Message::Priority priority);

  /// How many statements the calling thread has composed (one per LogStream made): work that
  /// left it unchanged wrote no line.
  static std::uint64_t composedOnThisThread();

  /// Writes the line prefix: UTC time of day, and on Poco threads "tid:" with the thread's
  /// number in four columns. File and line are accepted for the call-site form only.
  LogStream& addDefaultOutput(const char* file, int line);
};

/// The current UTC time of day as "%H:%M:%S.%i".
void getTimeStampString(std::string& out);

}  // namespace Logging
