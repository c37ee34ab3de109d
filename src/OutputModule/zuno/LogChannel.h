#pragma once

#include <Poco/Channel.h>
#include <Poco/Message.h>

#include <memory>

#include "Logging/SelectiveChannel.h"

namespace tq::log {
class LoggerBase;
}

namespace qevservicezuno {

/// Carries the log lines of the web-interface libraries into a logger of the module framework:
/// each line's text, as the libraries composed it, goes to the logger operation of its priority
/// (fatal; critical and error; warning; notice and information; debug; trace as verbose); a line
/// of any other priority is dropped.
///
/// It takes the lines the logger would write at that moment, so that the libraries do not
/// compose lines below the logger's threshold.
///
/// Threads: log runs on whatever thread writes a library line (under the libraries' fan-out
/// channel's mutex), takes on whatever thread is about to write one; both only call the
/// thread-safe logger.
class LogChannel : public Poco::Channel, public Logging::SelectiveChannel {
public:
    explicit LogChannel(std::shared_ptr<tq::log::LoggerBase> logger);

    void log(const Poco::Message& message) override;
    bool takes(Poco::Message::Priority priority) const override;

protected:
    ~LogChannel() override;

private:
    const std::shared_ptr<tq::log::LoggerBase> logger_;
};

}  // namespace qevservicezuno
