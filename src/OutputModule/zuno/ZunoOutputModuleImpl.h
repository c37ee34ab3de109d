#pragma once

#include "CoreModule/ObjectOutputMessageInterface.h"
#include "OutputModule/ChannelOutputObject.h"
#include "OutputModule/ChanneltypeOutputObject.h"
#include "OutputModule/MessageTypeOutput.h"
#include "OutputModule/NotificationOutputObject.h"
#include "OutputModule/ParameterOutputObject.h"
#include "OutputModule/VehicleStatusNotificationOutputObject.h"
#include "OutputModule/zuno/ZunoOutputModuleInterface.h"

#include <tq/RunnableModule.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qev {

class Channel;
class ChannelType;
class Notification;
struct Parameter;
class VehicleStatusNotificationElement;

/// The web-interface output module (log context "ZUNO"). It receives every change of the
/// core's model: on the core thread it copies the core's objects into views of its own and
/// queues one output message; its own thread takes them. At start it creates the configured
/// channel types and hands them to the core.
///
/// The web-interface service "Veldran" is not offered yet: the module thread reads each
/// message (the framework logs each as it is processed) and publishes nothing, and no
/// display client can reach it.
///
/// Threads: the `ObjectOutputMessageInterface` operations run on the core thread and touch
/// only the core's objects (read during the call), the channel-type list and the queue. The
/// life-cycle steps run on the main module's threads; `customStart` appends to the channel-
/// type list, which the core thread reads while it copies channels, so the list is guarded
/// by its own mutex. The module thread runs `processMessage`.
class ZunoOutputModuleImpl final : public std::enable_shared_from_this<ZunoOutputModuleImpl>,
                                   public tq::RunnableModule<ZunoOutputModuleInterface, MessageTypeOutput>,
                                   public ObjectOutputMessageInterface {
public:
    ZunoOutputModuleImpl();
    ~ZunoOutputModuleImpl() override;

    /// Throws std::bad_weak_ptr when no shared pointer owns the module.
    std::weak_ptr<ObjectOutputMessageInterface> getObjectOutputMessageInterface() override;
    void setObjectInputMessageInterface(std::weak_ptr<ObjectInputMessageInterface> core) override;
    void setQevConfiguationInterface(std::weak_ptr<QevConfigurationInterface> configuration) override;

    // ObjectOutputMessageInterface, on the core thread: copy, stamp with the given id, queue;
    // each returns the id under which the message was queued.
    tq::TransactionId notificationCreated(tq::TransactionId id, std::shared_ptr<Notification> notification,
                                          std::shared_ptr<VehicleStatusNotificationElement> element) override;
    tq::TransactionId notificationUpdated(tq::TransactionId id, std::shared_ptr<Notification> notification) override;
    tq::TransactionId notificationDeleted(tq::TransactionId id, std::string notificationUuid,
                                          std::shared_ptr<VehicleStatusNotificationElement> element) override;
    tq::TransactionId parameterCreated(tq::TransactionId id, const std::shared_ptr<Parameter>& parameter) override;
    tq::TransactionId parameterDeleted(tq::TransactionId id, const std::string& parameterUuid) override;
    tq::TransactionId parameterUpdated(tq::TransactionId id, const std::shared_ptr<Parameter>& parameter) override;
    tq::TransactionId channelCreated(tq::TransactionId id, std::shared_ptr<Channel> channel) override;
    tq::TransactionId channelUpdated(tq::TransactionId id, std::shared_ptr<Channel> channel) override;
    tq::TransactionId channelDeleted(tq::TransactionId id, const std::string& channelUuid) override;
    tq::TransactionId channelTypeCreated(tq::TransactionId id, std::shared_ptr<ChannelType> channelType) override;
    /// Queues nothing; returns the given id.
    tq::TransactionId channelTypeDeleted(tq::TransactionId id, const std::string& channelTypeUuid) override;
    tq::TransactionId activeNotificationChanged(tq::TransactionId id,
                                                std::vector<std::shared_ptr<Channel>> channels) override;
    tq::TransactionId vehicleStatusNotificationElementCreated(
        tq::TransactionId id, std::shared_ptr<VehicleStatusNotificationElement> element) override;
    tq::TransactionId provideService(tq::TransactionId id) override;

    // Copies of the core's model into views (read the model only during the call).
    /// Logs a warning for a confirmation necessity or presentation state outside the model's
    /// values and keeps the view's default for it.
    std::shared_ptr<NotificationOutputObject> copyNotificationObject(const Notification& notification) const;
    /// The channel type is the module's own view of that uuid (shared), or none.
    std::shared_ptr<ChannelOutputObject> copyChannelObject(const Channel& channel) const;
    std::shared_ptr<ChanneltypeOutputObject> copyChanneltypeObject(const ChannelType& channelType) const;
    /// The URI is "/Veldran/parameters/" and the parameter's id; a unit code outside its
    /// table leaves the unit absent and is logged as an error.
    std::shared_ptr<ParameterOutputObject> copyParameterObject(const Parameter& parameter) const;
    /// Each listed notification becomes a view with only its name, uuid and URI.
    std::shared_ptr<VehicleStatusNotificationOutputObject> copyVehicleStatusNotificationElementObject(
        const VehicleStatusNotificationElement& element) const;

    /// The views of the channel types created at the starts so far, in creation order.
    std::vector<std::shared_ptr<ChanneltypeOutputObject>> getChannelTypes() const;

protected:
    bool checkRequiredInterfaces() override { return true; }
    /// Creates the initial channel types; offers no service yet.
    bool customStart() override;
    bool processMessage(tq::Message<MessageTypeOutput>& message) override;

private:
    /// One channel type per configured name, each with a fresh uuid: appended to the list
    /// and handed to the core with the invalid transaction id. Nothing without configuration.
    void createInitialZunoObjects();
    tq::TransactionId enqueueStamped(tq::TransactionId id, MessagePtr message);
    /// Notes (debug) the element of a resource that a message would change in the service.
    void notPublished(const char* resource, const std::string& uuid) const;

    std::weak_ptr<ObjectInputMessageInterface> core_;
    std::weak_ptr<QevConfigurationInterface> configuration_;
    mutable std::mutex channelTypesMutex_;
    // Only ever appended to: a later start adds a second set; lookups take the first match.
    std::vector<std::shared_ptr<ChanneltypeOutputObject>> channelTypes_;
};

}  // namespace qev
