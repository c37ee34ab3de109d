#pragma once

#include "PersistencyModule/NotificationCreationInterface.h"
#include "PersistencyModule/NotificationMapInterface.h"
#include "PersistencyModule/PersistencyModuleInterface.h"
#include "PersistencyModule/QevConfigurationInterface.h"
#include "PersistencyModule/ServiceConfigurationInterface.h"
#include "PersistencyModule/TriggerNotificationMappings.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qev {

/// The configuration module (log context "PERS"): the compiled-in service time-outs,
/// channel type names, permanent deactivations and trigger keys, and access to the
/// catalogue. It has no thread and no queue; every operation runs on its caller's thread.
///
/// Threads: `initialize` (and `loadPersistency`) write the values once, on the main thread,
/// before any other module is initialised; afterwards the other modules' threads only read
/// them, so no lock is taken. The getters hand out copies or new objects.
class PersistencyModuleImpl : public std::enable_shared_from_this<PersistencyModuleImpl>,
                              public PersistencyModuleInterface,
                              public NotificationCreationInterface,
                              public ServiceConfigurationInterface,
                              public QevConfigurationInterface,
                              public NotificationMapInterface {
public:
    PersistencyModuleImpl() = default;
    ~PersistencyModuleImpl() override = default;
    PersistencyModuleImpl(const PersistencyModuleImpl&) = delete;
    PersistencyModuleImpl& operator=(const PersistencyModuleImpl&) = delete;

    /// Loads and logs the configuration; false (nothing loaded) without a logger.
    bool initialize() override;
    /// Keeps the loaded values.
    bool reinitialize() override { return true; }
    /// Back to created; the values stay readable.
    bool shutdown() override;
    bool start() override { return true; }
    bool stop() override { return true; }
    tq::ModuleStatus getStatus() const override { return status_; }

    // Each fails with std::bad_weak_ptr unless the module is owned by a shared pointer.
    std::weak_ptr<NotificationCreationInterface> getNotificationCreationInterface() override;
    std::weak_ptr<ServiceConfigurationInterface> getServiceConfigurationInterface() override;
    std::weak_ptr<QevConfigurationInterface> getQevNotificationConfigurationInterface() override;
    std::weak_ptr<NotificationMapInterface> getNotificationMapInterface() override;

    bool getNotification(unsigned id, Notification& notification) override;

    unsigned getServiceInitialTimeout() override { return serviceInitialTimeout_; }
    unsigned getServiceGeneralTimeout() override { return serviceGeneralTimeout_; }
    unsigned getServiceStartUpDelay() override { return serviceStartUpDelay_; }
    std::shared_ptr<std::map<std::string, bool>> getActivatedServices() override;

    bool checkIfNotificationIsPermanentlyDeactivated(unsigned id) override;
    std::vector<std::string> getSupportedChannelTypeNames() override { return supportedChannelTypeNames_; }

    unsigned mapNotificationId(std::string source, unsigned code) override;
    bool isPartOfTriggerNotification(unsigned id) override;

    /// Replaces every value with the compiled-in one, so that loading twice gives the same
    /// state; always true.
    bool loadPersistency();
    std::vector<std::uint32_t> getPermanentlyDeactivatedNotifications() const { return permanentlyDeactivated_; }
    std::vector<TriggerNotificationMapping> getAllTriggerNotificationMappings() const { return triggerMappings_; }

private:
    /// One debug line per value, trigger keys sorted by key.
    void logConfiguration() const;

    tq::ModuleStatus status_ = tq::ModuleStatus::CREATED;
    std::uint32_t serviceInitialTimeout_ = 0;
    std::uint32_t serviceGeneralTimeout_ = 0;
    std::uint32_t serviceStartUpDelay_ = 0;
    std::vector<std::uint32_t> permanentlyDeactivated_;
    std::vector<std::string> supportedChannelTypeNames_;
    std::vector<TriggerNotificationMapping> triggerMappings_;
};

}  // namespace qev
