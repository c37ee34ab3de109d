#pragma once

#include "CoreModule/ObjectOutputMessageInterface.h"
#include "OutputModule/DiagnosticNotification/DiagnosticNotificationOutputModuleInterface.h"
#include "OutputModule/DiagnosticNotification/DiagnosticNotificationService.h"
#include "OutputModule/DiagnosticNotification/DiagnosticNotificationServiceFactory.h"
#include "OutputModule/MessageTypeOutput.h"

#include <tq/RunnableModule.h>

#include <memory>
#include <string>
#include <vector>

namespace qev::dino {

/// The diagnostic-notification output module (log context "DINO"). Of the core's reports it
/// acts on two: a notification becoming active on a channel and a notification being
/// deleted. On the core thread it copies what it needs into a message on its own queue; its
/// own thread keeps the active, filtered and history lists of its DiagnosticNotification
/// service up to date, which publishes them. Each initialisation makes a new service; start
/// offers it (before the module thread takes the first message), stop withdraws it.
///
/// Threads: the `ObjectOutputMessageInterface` operations run on the core thread and touch
/// only the core's objects (read during the call) and the queue. The service is used on the
/// module thread, and replaced or dropped only in life-cycle steps while that does not run.
class DiagnosticNotificationOutputModuleImpl final
    : public std::enable_shared_from_this<DiagnosticNotificationOutputModuleImpl>,
      public tq::RunnableModule<DiagnosticNotificationOutputModuleInterface, MessageTypeOutput>,
      public ObjectOutputMessageInterface {
public:
    DiagnosticNotificationOutputModuleImpl() = default;
    ~DiagnosticNotificationOutputModuleImpl() override;

    /// Throws std::bad_weak_ptr when no shared pointer owns the module.
    std::weak_ptr<ObjectOutputMessageInterface> getObjectOutputMessageInterface() override;
    void setDiagnosticNotificationServiceFactory(
        std::shared_ptr<DiagnosticNotificationServiceFactory> factory) override;

    // ObjectOutputMessageInterface, on the core thread.
    /// Queues NOTIFICATION_DELETED with the uuid and an empty element view.
    tq::TransactionId notificationDeleted(tq::TransactionId id, std::string notificationUuid,
                                          std::shared_ptr<VehicleStatusNotificationElement> element) override;
    /// Queues ACTIVE_NOTIFICATION_CHANGED with a copy of the notification that the first
    /// channel showing one shows; nothing when no channel shows one.
    tq::TransactionId activeNotificationChanged(tq::TransactionId id,
                                                std::vector<std::shared_ptr<Channel>> channels) override;
    // The other reports are of no concern here: each returns the given id.
    tq::TransactionId notificationCreated(tq::TransactionId id, std::shared_ptr<Notification>,
                                          std::shared_ptr<VehicleStatusNotificationElement>) override {
        return id;
    }
    tq::TransactionId notificationUpdated(tq::TransactionId id, std::shared_ptr<Notification>) override { return id; }
    tq::TransactionId parameterCreated(tq::TransactionId id, const std::shared_ptr<Parameter>&) override { return id; }
    tq::TransactionId parameterDeleted(tq::TransactionId id, const std::string&) override { return id; }
    tq::TransactionId parameterUpdated(tq::TransactionId id, const std::shared_ptr<Parameter>&) override { return id; }
    tq::TransactionId channelCreated(tq::TransactionId id, std::shared_ptr<Channel>) override { return id; }
    tq::TransactionId channelUpdated(tq::TransactionId id, std::shared_ptr<Channel>) override { return id; }
    tq::TransactionId channelDeleted(tq::TransactionId id, const std::string&) override { return id; }
    tq::TransactionId channelTypeCreated(tq::TransactionId id, std::shared_ptr<ChannelType>) override { return id; }
    tq::TransactionId channelTypeDeleted(tq::TransactionId id, const std::string&) override { return id; }
    tq::TransactionId vehicleStatusNotificationElementCreated(
        tq::TransactionId id, std::shared_ptr<VehicleStatusNotificationElement>) override {
        return id;
    }
    tq::TransactionId provideService(tq::TransactionId id) override { return id; }

protected:
    /// Needs a logger and a service factory.
    bool checkRequiredInterfaces() override;
    bool customInitialize() override;
    bool customReinitialize() override;
    bool customShutdown() override;
    bool customStart() override;
    bool customStop() override;
    bool processMessage(tq::Message<MessageTypeOutput>& message) override;

private:
    std::shared_ptr<DiagnosticNotificationServiceFactory> serviceFactory_;
    std::shared_ptr<DiagnosticNotificationService> service_;
};

}  // namespace qev::dino
