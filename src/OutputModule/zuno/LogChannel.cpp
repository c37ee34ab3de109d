#include "OutputModule/zuno/LogChannel.h"

#include <tq/log/LoggerBase.h>

#include <Poco/Message.h>

namespace qevservicezuno {

LogChannel::LogChannel(std::shared_ptr<tq::log::LoggerBase> logger) : logger_(std::move(logger)) {}

LogChannel::~LogChannel() = default;

void LogChannel::log(const Poco::Message& message) {
    if (!logger_) {
        return;
    }
    const std::string& text = message.getText();
    switch (message.getPriority()) {
        case Poco::Message::PRIO_FATAL:
            logger_->fatal(text);
            break;
        case Poco::Message::PRIO_CRITICAL:
        case Poco::Message::PRIO_ERROR:
            logger_->error(text);
            break;
        case Poco::Message::PRIO_WARNING:
            logger_->warning(text);
            break;
        case Poco::Message::PRIO_NOTICE:
        case Poco::Message::PRIO_INFORMATION:
            logger_->info(text);
            break;
        case Poco::Message::PRIO_DEBUG:
            logger_->debug(text);
            break;
        case Poco::Message::PRIO_TRACE:
            logger_->verbose(text);
            break;
        default:
            break;
    }
}

}  // namespace qevservicezuno
