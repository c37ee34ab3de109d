#pragma once

#include "PersistencyModule/ServiceConfigurationInterface.h"

#include <memory>

namespace qev::testing {

/// A service configuration with the compiled-in time-outs, or others a test sets before use.
class FixedServiceConfiguration final : public ServiceConfigurationInterface {
public:
    /// For a harness that feeds the module through its producer operations: the vehicle-service
    /// clients the module wires in find no service, and with these time-outs they report that
    /// only after a day, so no time-out of theirs mixes with what the harness sends.
    static std::shared_ptr<FixedServiceConfiguration> withSilentClients() {
        auto configuration = std::make_shared<FixedServiceConfiguration>();
        configuration->initialTimeout = DAY_MS;
        configuration->generalTimeout = DAY_MS;
        return configuration;
    }

    unsigned getServiceInitialTimeout() override { return initialTimeout; }
    unsigned getServiceGeneralTimeout() override { return generalTimeout; }
    unsigned getServiceStartUpDelay() override { return startUpDelay; }
    std::shared_ptr<std::map<std::string, bool>> getActivatedServices() override {
        return std::make_shared<std::map<std::string, bool>>();
    }

    unsigned initialTimeout = 5000;
    unsigned generalTimeout = 2000;
    unsigned startUpDelay = 0;

private:
    static constexpr unsigned DAY_MS = 24u * 60u * 60u * 1000u;
};

}  // namespace qev::testing
