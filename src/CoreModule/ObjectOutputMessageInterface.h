#pragma once

#include <tq/TransactionId.h>

#include <memory>
#include <string>
#include <vector>

namespace qev {

class Channel;
class ChannelType;
class Notification;
struct Parameter;
class VehicleStatusNotificationElement;

/// Every change of the model, towards the outputs. Called on the core thread with the id of
/// the message being processed. The objects are the core's live objects: an implementation
/// copies what it needs during the call, never changes them, and returns at once. Each
/// operation returns the id under which it queued its own message, or the id it was given.
class ObjectOutputMessageInterface {
public:
    virtual ~ObjectOutputMessageInterface() = default;
    virtual tq::TransactionId notificationCreated(tq::TransactionId id, std::shared_ptr<Notification> notification,
                                                  std::shared_ptr<VehicleStatusNotificationElement> element) = 0;
    virtual tq::TransactionId notificationUpdated(tq::TransactionId id, std::shared_ptr<Notification> notification) = 0;
    virtual tq::TransactionId notificationDeleted(tq::TransactionId id, std::string notificationUuid,
                                                  std::shared_ptr<VehicleStatusNotificationElement> element) = 0;
    virtual tq::TransactionId parameterCreated(tq::TransactionId id, const std::shared_ptr<Parameter>& parameter) = 0;
    virtual tq::TransactionId parameterDeleted(tq::TransactionId id, const std::string& parameterUuid) = 0;
    virtual tq::TransactionId parameterUpdated(tq::TransactionId id, const std::shared_ptr<Parameter>& parameter) = 0;
    virtual tq::TransactionId channelCreated(tq::TransactionId id, std::shared_ptr<Channel> channel) = 0;
    virtual tq::TransactionId channelUpdated(tq::TransactionId id, std::shared_ptr<Channel> channel) = 0;
    virtual tq::TransactionId channelDeleted(tq::TransactionId id, const std::string& channelUuid) = 0;
    virtual tq::TransactionId channelTypeCreated(tq::TransactionId id, std::shared_ptr<ChannelType> channelType) = 0;
    virtual tq::TransactionId channelTypeDeleted(tq::TransactionId id, const std::string& channelTypeUuid) = 0;
    virtual tq::TransactionId activeNotificationChanged(tq::TransactionId id,
                                                        std::vector<std::shared_ptr<Channel>> channels) = 0;
    virtual tq::TransactionId vehicleStatusNotificationElementCreated(
        tq::TransactionId id, std::shared_ptr<VehicleStatusNotificationElement> element) = 0;
    virtual tq::TransactionId provideService(tq::TransactionId id) = 0;
};

}  // namespace qev
