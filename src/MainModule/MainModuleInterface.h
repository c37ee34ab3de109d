#pragma once

#include <tq/BasicModule.h>
#include <tq/log/LoggerFactoryBase.h>

#include <memory>

namespace qev {

class ApplicationStatusInterface;
class ModuleFactoryBase;
class SignalInterface;

class MainModuleInterface : public tq::BasicModule {
public:
    virtual std::weak_ptr<SignalInterface> getSignalInterface() = 0;
    virtual std::weak_ptr<ApplicationStatusInterface> getApplicationStatusInterface() = 0;
    /// Initialises and starts the system, runs the main message loop on the calling thread
    /// until SIGINT or SIGTERM, then stops and shuts down; the overall success.
    virtual bool runQEV() = 0;
    virtual void setModuleFactory(std::shared_ptr<ModuleFactoryBase> factory) = 0;
    virtual void setLoggerFactory(std::shared_ptr<tq::log::LoggerFactoryBase> factory) = 0;
};

/// A new module, not yet initialised (the main module wires and starts it).
std::shared_ptr<MainModuleInterface> createMainModule();

}  // namespace qev
