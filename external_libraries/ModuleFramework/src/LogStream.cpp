#include <tq/log/LogStream.h>
#include <tq/log/LoggerBase.h>

namespace tq::log {

LogStream::LogStream(LoggerBase* logger, LogLevel level) : line_(new Line{std::ostringstream(), level, logger, 1}) {}

LogStream::LogStream(const LogStream& other) noexcept : line_(other.line_) { ++line_->handles; }

LogStream::~LogStream() {
    if (--line_->handles > 0) {
        return;
    }
    // A destructor must not throw; a failing log has nowhere to go.
    try {
        if (line_->logger != nullptr) {
            line_->logger->log(line_->level, line_->text.str());
        }
    } catch (...) {
    }
    delete line_;
}

}  // namespace tq::log
