#pragma once

#include "PersistencyModule/ServiceConfigurationInterface.h"

namespace qev::testing {

/// A service configuration with the compiled-in time-outs, or others a test sets before use.
class FixedServiceConfiguration final : public ServiceConfigurationInterface {
public:
    unsigned getServiceInitialTimeout() override { return initialTimeout; }
    unsigned getServiceGeneralTimeout() override { return generalTimeout; }
    unsigned getServiceStartUpDelay() override { return startUpDelay; }
    std::shared_ptr<std::map<std::string, bool>> getActivatedServices() override {
        return std::make_shared<std::map<std::string, bool>>();
    }

    unsigned initialTimeout = 5000;
    unsigned generalTimeout = 2000;
    unsigned startUpDelay = 0;
};

}  // namespace qev::testing
