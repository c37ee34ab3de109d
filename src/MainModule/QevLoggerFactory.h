#pragma once

#include <tq/log/ARALogger.h>
#include <tq/log/LoggerFactoryBase.h>

#include <memory>

namespace qev {

/// A new platform logger per call; loggers are not cached.
class QevLoggerFactory final : public tq::log::LoggerFactoryBase {
public:
    std::shared_ptr<tq::log::LoggerBase> getLogger(const std::string& contextId) const override {
        return std::make_shared<tq::log::ARALogger>(contextId);
    }
};

}  // namespace qev
