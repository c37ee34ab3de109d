#pragma once

#include "PersistencyModule/NotificationCreationInterface.h"
#include "PersistencyModule/NotificationMapInterface.h"
#include "PersistencyModule/QevConfigurationInterface.h"
#include "PersistencyModule/ServiceConfigurationInterface.h"

#include <tq/BasicModule.h>

#include <memory>

namespace qev {

/// The configuration module: its life cycle and the four interfaces it hands out, each a
/// weak pointer to the module itself (which must be owned by a shared pointer).
class PersistencyModuleInterface : public tq::BasicModule {
public:
    virtual std::weak_ptr<NotificationCreationInterface> getNotificationCreationInterface() = 0;
    virtual std::weak_ptr<ServiceConfigurationInterface> getServiceConfigurationInterface() = 0;
    virtual std::weak_ptr<QevConfigurationInterface> getQevNotificationConfigurationInterface() = 0;
    virtual std::weak_ptr<NotificationMapInterface> getNotificationMapInterface() = 0;
};

}  // namespace qev
