#pragma once

#include <map>
#include <memory>
#include <string>

namespace qev {

/// Availability time-outs of the vehicle-service clients. Answers on the caller's thread;
/// safe from any thread once the configuration is loaded.
class ServiceConfigurationInterface {
public:
    virtual ~ServiceConfigurationInterface() = default;
    /// Milliseconds.
    virtual unsigned getServiceInitialTimeout() = 0;
    /// Milliseconds.
    virtual unsigned getServiceGeneralTimeout() = 0;
    virtual unsigned getServiceStartUpDelay() = 0;
    /// A new map on every call, owned by the caller alone.
    virtual std::shared_ptr<std::map<std::string, bool>> getActivatedServices() = 0;
};

}  // namespace qev
