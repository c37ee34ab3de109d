#include "OutputModule/zuno/LogChannel.h"

#include <tq/log/LogStatement.h>

#include <Poco/Message.h>

namespace qevservicezuno {

LogChannel::LogChannel(std::shared_ptr<tq::log::LoggerBase> logger) : logger_(std::move(logger)) {}

LogChannel::~LogChannel() = default;

void LogChannel::log(const Poco::Message& message) {
    tq::log::LogLevel level = tq::log::LogLevel::OFF;
    switch (message.getPriority()) {
        case Poco::Message::PRIO_FATAL:
            level = tq::log::LogLevel::FATAL;
            break;
        case Poco::Message::PRIO_CRITICAL:
        case Poco::Message::PRIO_ERROR:
            level = tq::log::LogLevel::ERROR;
            break;
        case Poco::Message::PRIO_WARNING:
            level = tq::log::LogLevel::WARNING;
            break;
        case Poco::Message::PRIO_NOTICE:
        case Poco::Message::PRIO_INFORMATION:
            level = tq::log::LogLevel::INFO;
            break;
        case Poco::Message::PRIO_DEBUG:
            level = tq::log::LogLevel::DEBUG;
            break;
        case Poco::Message::PRIO_TRACE:
            level = tq::log::LogLevel::VERBOSE;
            break;
        default:
            return;
    }
    TQ_LOG(logger_, level) << message.getText();
}

}  // namespace qevservicezuno
