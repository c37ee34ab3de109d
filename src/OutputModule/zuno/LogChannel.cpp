/*
 * Translates each library log line's priority into a logger level through one mapping, levelOf,
 * shared by log and takes. As a result, a priority that log would drop is also one that takes
 * refuses.
 */
#include "OutputModule/zuno/LogChannel.h"

#include <tq/log/LogStatement.h>

#include <Poco/Message.h>

namespace qevservicezuno {

LogChannel::LogChannel(std::shared_ptr<tq::log::LoggerBase> logger) : logger_(std::move(logger)) {}

LogChannel::~LogChannel() = default;

namespace {

// The logger operation of a priority; OFF for a value that is no priority.
tq::log::LogLevel levelOf(int priority) {
    // Critical folds into ERROR and notice into INFO. For example, a PRIO_NOTICE line is written
    // at INFO.
    switch (priority) {
        case Poco::Message::PRIO_FATAL:
            return tq::log::LogLevel::FATAL;
        case Poco::Message::PRIO_CRITICAL:
        case Poco::Message::PRIO_ERROR:
            return tq::log::LogLevel::ERROR;
        case Poco::Message::PRIO_WARNING:
            return tq::log::LogLevel::WARNING;
        case Poco::Message::PRIO_NOTICE:
        case Poco::Message::PRIO_INFORMATION:
            return tq::log::LogLevel::INFO;
        case Poco::Message::PRIO_DEBUG:
            return tq::log::LogLevel::DEBUG;
        case Poco::Message::PRIO_TRACE:
            return tq::log::LogLevel::VERBOSE;
        default:
            return tq::log::LogLevel::OFF;
    }
}

}  // namespace

void LogChannel::log(const Poco::Message& message) {
    const tq::log::LogLevel level = levelOf(message.getPriority());
    // Priorities outside the mapping never reach the logger.
    if (level == tq::log::LogLevel::OFF) {
        return;
    }
    TQ_LOG(logger_, level) << message.getText();
}

bool LogChannel::takes(Poco::Message::Priority priority) const {
    const tq::log::LogLevel level = levelOf(priority);
    // A null logger takes nothing. For example, takes(PRIO_DEBUG) is true only when the logger has
    // DEBUG enabled at this moment.
    return level != tq::log::LogLevel::OFF && logger_ && logger_->isLogEnabled(level);
}

}  // namespace qevservicezuno
