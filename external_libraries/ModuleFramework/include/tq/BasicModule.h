#pragma once

#include <tq/log/HasLogger.h>

#include <cstdint>

namespace tq {

enum class ModuleStatus : std::uint8_t { CREATED = 0, INITIALIZED = 1, RUNNING = 2, STOPPED = 3, SHUTDOWN = 4 };

/// Life cycle of every module. The main module drives it, one step at a time per module.
class BasicModule : public log::HasLogger {
public:
    virtual bool initialize() = 0;
    virtual bool reinitialize() = 0;
    virtual bool shutdown() = 0;
    virtual bool start() = 0;
    virtual bool stop() = 0;
    virtual ModuleStatus getStatus() const = 0;
};

}  // namespace tq
