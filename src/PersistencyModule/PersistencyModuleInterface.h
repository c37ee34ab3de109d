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

/// The process's one persistency module, handed out without ownership: releasing every pointer
/// never destroys it; it goes at process exit. While a pointer from an earlier call lives, the
/// module's self-reference stays as it is; otherwise this pointer becomes its new self-reference.
std::shared_ptr<PersistencyModuleInterface> createPersistencyModule();

}  // namespace qev
