#pragma once

#include "CoreModule/ObjectOutputMessageInterface.h"
#include "OutputModule/ChannelOutputObject.h"
#include "OutputModule/ChanneltypeOutputObject.h"
#include "OutputModule/MessageTypeOutput.h"
#include "OutputModule/NotificationOutputObject.h"
#include "OutputModule/ParameterOutputObject.h"
#include "OutputModule/VehicleStatusNotificationOutputObject.h"
#include "OutputModule/zuno/ZunoInputObserverBase.h"
#include "OutputModule/zuno/ZunoOutputModuleInterface.h"

#include <tq/RunnableModule.h>

#include <Mapping/IServiceDataHandler.h>
#include <Poco/AutoPtr.h>
#include <Poco/JSON/Object.h>
#include <Poco/SharedPtr.h>

#include <ThreadSafety/Mutex.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Logging {
class CompoundLogChannel;
}
namespace OEMInterface {
class OEMDispatcher;
}
namespace Zuno {
namespace DBData {
class XObject;
}
namespace DataLayer {
struct JSONProcessingData;
}
namespace TQService {
class TQServiceJSONDataCache;
}
}  // namespace Zuno
namespace qevservicezuno {
class LogChannel;
class QEVZunoServiceBootstrap;
}  // namespace qevservicezuno

namespace qev {

class Channel;
class ChannelType;
class Notification;
struct Parameter;
class VehicleStatusNotificationElement;

/// The web-interface output module (log context "ZUNO"). It receives every change of the
/// core's model: on the core thread it copies the core's objects into views of its own and
/// queues one output message; its own thread writes each into the service "Veldran" (the
/// references between elements as database ids, which it caches) and, when a shown
/// notification's presentation starts on its master channel type, tells the core so, which
/// starts its show times. Display clients' writes reach it as the service's data handler: it
/// accepts a new channel, a channel's "active" and "busyPrio" and a notification's
/// confirmation, writes them into the service and only then queues them for the core, which
/// it calls from its own thread. A notification that leaves the service leaves the channels
/// whose elements refer to it as well (an inactive channel keeps what it showed at the core),
/// so that their subscribers are not left with an element that has gone.
///
/// Its initialisation sets up the web-interface libraries (their log level, their log lines
/// into this module's log, the host dispatcher in the service locator) and builds the service;
/// its start creates the configured channel types in the service and at the core and serves
/// the service on port 29700; its stop withdraws the service; its shutdown (and its
/// destruction) takes all of the libraries' set-up back, so that nothing of them is left for
/// the end of the process.
///
/// Threads: the `ObjectOutputMessageInterface` operations run on the core thread and touch
/// only the core's objects (read during the call), the channel-type list and the queue. The
/// life-cycle steps run on the main module's threads; `customStart` appends to the channel-
/// type list, which the core thread reads while it copies channels, so the list is guarded
/// by its own mutex. The module thread runs `processMessage` and alone uses the database-id
/// cache, the bookkeeping of shared parameters and the notification each channel's element
/// refers to; its database calls wait (bounded) for the
/// service's data thread, and once a stop has begun (`interruptCurrentWork`, on the stopping
/// thread, which reads `bootstrap_` and sets the atomic `writesGiveWay_`) they are not made:
/// the service stops anyway, and its data thread takes no more work. The data handler's
/// operations run on the service's data thread: they read the database directly and only queue
/// on the module's queue (`ZunoInputObserverBase`), never waiting for the module thread; they
/// touch no member but the queue and the data-cache pointer (set before the service serves,
/// reset after it stopped).
class ZunoOutputModuleImpl final : public std::enable_shared_from_this<ZunoOutputModuleImpl>,
                                   public Zuno::Mapping::IServiceDataHandler,
                                   public tq::RunnableModule<ZunoOutputModuleInterface, MessageTypeOutput>,
                                   public ObjectOutputMessageInterface,
                                   public ZunoInputObserverBase {
public:
    /// The resources of the service.
    enum class QevResource { CHANNELS = 1, CHANNELTYPES = 2, NOTIFICATIONS = 3, PARAMETERS = 4, VEHICLE_STATUS = 5 };

    /// The most channels the service holds; a client's further channel is refused.
    static constexpr std::size_t MAX_CHANNELS = 256;

    ZunoOutputModuleImpl();
    ~ZunoOutputModuleImpl() override;

    /// Throws std::bad_weak_ptr when no shared pointer owns the module.
    std::weak_ptr<ObjectOutputMessageInterface> getObjectOutputMessageInterface() override;
    void setObjectInputMessageInterface(std::weak_ptr<ObjectInputMessageInterface> core) override;
    /// A copy of the core's interface as it was set (empty until then).
    std::weak_ptr<ObjectInputMessageInterface> getObjectInputMessageInterface() const;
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

    /// Channel view back into a new model channel: name, uuid, flags and the channel type's uuid.
    std::shared_ptr<Channel> copyChannelObject(const ChannelOutputObject& view) const;
    /// Notification view back into a new model notification: name, uuid and confirmation.
    std::shared_ptr<Notification> copyNotificationObject(const NotificationOutputObject& view) const;

    /// The views of the channel types, in creation order: made at the first start, kept (with
    /// their uuids) by stop and reinitialisation, dropped by shutdown.
    std::vector<std::shared_ptr<ChanneltypeOutputObject>> getChannelTypes() const;

    /// The resource's name; empty, with an error line, for a value outside the enumeration.
    std::string getQevResourceName(QevResource resource) const;
    // Writes into the service (block, bounded, until the service's data thread did them); a
    // warning when the object has no "id". False when the write failed or timed out.
    bool sendCreatedObject(QevResource resource, const Poco::SharedPtr<Poco::JSON::Object>& object);
    /// Changes only the members the object holds.
    bool sendUpdatedObject(QevResource resource, const Poco::SharedPtr<Poco::JSON::Object>& object);
    /// The updates of one decision of the core (a notification shown on many channels) in one
    /// write: the data thread does them together, so that they wait for its work in hand once,
    /// not once each. False when one of them failed, or the write timed out.
    bool sendUpdatedObjects(QevResource resource, const std::vector<Poco::SharedPtr<Poco::JSON::Object>>& objects);
    bool sendDeletedObject(QevResource resource, const std::string& uuid);

    // ZunoInputObserverBase: queue a client's request (fresh transaction id).
    void createChannel(std::shared_ptr<ChannelOutputObject> channel) override;
    void updateChannel(std::shared_ptr<ChannelOutputObject> channel, MessageTypeOutput kind) override;
    void confirmNotification(std::shared_ptr<NotificationOutputObject> notification,
                             ConfirmationPromise promise) override;

    // Client writes (on the service's data thread): a new channel, a channel's "active" and
    // "busyPrio", a notification's "confirmedByUser"; every other write and every deletion is
    // refused (ErrorOnUpdate, with a warning naming the reason).
    Zuno::Mapping::OperationResult::Enum handleCreatedXObject(const std::string& service, const std::string& resource,
                                                              const Zuno::Data::XObjectBase& object,
                                                              Zuno::Mapping::ProcessingData& data) override;
    Zuno::Mapping::OperationResult::Enum handleUpdateXObject(const std::string& service, const std::string& resource,
                                                             const Zuno::Data::XObjectBase& object,
                                                             Zuno::Mapping::ProcessingData& data) override;
    Zuno::Mapping::OperationResult::Enum handleDeleteXObjectRequested(const std::string& service,
                                                                      const std::string& resource,
                                                                      const Zuno::Data::XObjectBase& object) override;
    void handleDeleteXObjectSuccessful(const std::string& service, const std::string& resource,
                                       const Zuno::Data::XObjectBase& object) override;
    Zuno::Mapping::OperationResult::Enum handleDeleteAttributesRequested(
        const std::string& service, const std::string& resource, const Zuno::Data::XObjectBase& object,
        const std::vector<std::string>& names) override;
    void handleDeleteAttributesSuccessful(const std::string& service, const std::string& resource,
                                          const Zuno::Data::XObjectBase& object,
                                          const std::vector<std::string>& names) override;

    /// A client's request that passed the checks, queued once the database took the write.
    using QueuedRequest = std::function<void()>;
    /// The checks of a client's update of the stored element; on true `request` queues it.
    bool handleUpdate(const std::string& service, const std::string& resource, const std::string& uuid,
                      Zuno::DataLayer::JSONProcessingData& data, Zuno::DBData::XObject& stored,
                      QueuedRequest& request);
    using StoredChannels = std::vector<Poco::SharedPtr<Zuno::DBData::XObject>>;
    /// Every channel element of the service's database.
    StoredChannels storedChannels();
    /// Whether a channel of another name, of the same channel type, is active among the channels.
    bool checkIfOtherActiveChannelsWithChannelTypeExist(Zuno::DBData::XObject& channel,
                                                        const StoredChannels& channels);

protected:
    /// A logger and the core's object-input interface.
    bool checkRequiredInterfaces() override;
    /// Sets up the libraries and builds the service; no failing outcome of its own.
    bool customInitialize() override;
    /// Creates the channel types, then serves the service: false when it could not.
    bool customStart() override;
    bool customStop() override;
    /// The stop's first step, on the stopping thread: the data thread stops taking work and the
    /// module's writes give way, so that the message in hand ends soon, whatever it and the data
    /// thread still had to do.
    void interruptCurrentWork() override;
    /// Takes the libraries' set-up back.
    bool customShutdown() override;
    bool processMessage(tq::Message<MessageTypeOutput>& message) override;

private:
    /// At the first start one channel type per configured name, each with a fresh uuid, created
    /// in the service and appended to the list; every start hands the list to the core with the
    /// invalid transaction id. Nothing without configuration.
    void createInitialZunoObjects();
    /// The service, the log channel and the dispatcher this module set up, taken back.
    void tearDownLibraries();
    tq::TransactionId enqueueStamped(tq::TransactionId id, MessagePtr message);
    /// The verbose line of a write (a warning when the object has no "id").
    void logSending(const char* what, const std::string& resource, const Poco::JSON::Object& object) const;
    /// True for the writable resource of the service; otherwise false with the warning that
    /// names the reason (unknown service, unknown resource, or notWritable).
    bool refuseUnknown(const std::string& service, const std::string& resource, QevResource writable,
                       const char* notWritable) const;
    void warn(const char* text) const;

    // Module thread: the core's changes into the service.
    void processNotificationCreated(NotificationOutputObject& notification,
                                    const std::shared_ptr<VehicleStatusNotificationOutputObject>& element);
    void processNotificationUpdated(NotificationOutputObject& notification);
    void processNotificationDeleted(const std::string& uuid,
                                    const std::shared_ptr<VehicleStatusNotificationOutputObject>& element);
    /// The element's database ids of the notifications it lists, then the element updated.
    void updateVehicleStatusElement(VehicleStatusNotificationOutputObject& element);
    /// Created, or, when a notification sharing it put it there already, written over whole.
    void processParameterCreated(const ParameterOutputObject& parameter);
    /// Written over whole: a member the view lacks leaves the stored element.
    void processParameterUpdated(const ParameterOutputObject& parameter);
    /// Deleted, unless a listed notification still refers to it: then it goes with the last one.
    void processParameterDeleted(const std::string& uuid);
    /// Whether a listed notification refers to the parameter.
    bool parameterInUse(const std::string& uuid) const;
    /// Created, or updated when a client's creation put it there already.
    void processChannelCreated(ChannelOutputObject& channel);
    void processChannelUpdated(ChannelOutputObject& channel);
    /// The channel's references as database ids, then its full form.
    Poco::SharedPtr<Poco::JSON::Object> channelJson(ChannelOutputObject& channel);
    /// Records which notification the channel's element refers to as written (database id
    /// `shownId`, negative for none).
    void recordShown(const std::string& channelUuid, const std::shared_ptr<NotificationOutputObject>& shown,
                     std::int64_t shownId);
    /// The channels whose element refers to the deleted notification refer to none from now on:
    /// an inactive channel keeps what it showed at the core, and nobody else would write it.
    void releaseChannelsShowing(const std::string& notificationUuid);
    void processActiveNotificationChanged(std::vector<std::shared_ptr<ChannelOutputObject>> channels);
    // Module thread: a client's request to the core (dropped when the core is gone).
    void processCreateChannel(const ChannelOutputObject& channel);
    void processUpdateChannel(const ChannelOutputObject& channel, MessageTypeOutput kind);
    void processConfirmNotification(const NotificationOutputObject& notification, ConfirmationPromise promise);

    /// The element's database id, -1 when it is not there (or not looked up once a stop has
    /// begun); found ids are kept until the module deletes the element.
    std::int64_t getDbId(QevResource resource, const std::string& uuid);
    /// The element type of the resource's elements.
    static const char* elementTypeOf(QevResource resource);

    // Data thread: a client's write turned into a request.
    void handleUpdateChannel(const std::string& uuid, const Poco::JSON::Object* posted, QueuedRequest& request);
    void handleUpdateNotification(const std::string& uuid, const Poco::JSON::Object* posted,
                                  ConfirmationPromise promise, QueuedRequest& request);
    /// Tells the service's subscriptions of a client's change (element empty: the collection).
    void triggerSubscriptions(const std::string& service, const std::string& resource, const std::string& element,
                              const Poco::JSON::Object* data) const;

    std::weak_ptr<ObjectInputMessageInterface> core_;
    std::weak_ptr<QevConfigurationInterface> configuration_;
    // Made by customInitialize, dropped by customShutdown; the bootstrap before the log channel,
    // so that its last lines still reach the module's log.
    std::shared_ptr<qevservicezuno::QEVZunoServiceBootstrap> bootstrap_;
    // Set by a stop that has begun, cleared by the next start: the writes of the message in hand
    // are dropped, so that the module thread ends however much that message had to write.
    std::atomic<bool> writesGiveWay_{false};
    Poco::SharedPtr<Zuno::TQService::TQServiceJSONDataCache> dataCache_;
    Poco::AutoPtr<qevservicezuno::LogChannel> logChannel_;
    Logging::CompoundLogChannel* fanOut_ = nullptr;
    Poco::SharedPtr<OEMInterface::OEMDispatcher> dispatcher_;
    mutable qev::Mutex channelTypesMutex_;
    // Filled once per life of the service; lookups take the first match.
    std::vector<std::shared_ptr<ChanneltypeOutputObject>> channelTypes_ QEV_GUARDED_BY(channelTypesMutex_);
    // Module thread only: "<resource>/<uuid>" to the element's database id.
    std::unordered_map<std::string, std::int64_t> dbIds_;
    // Module thread only: the uuid of the notification each channel's element refers to, for
    // the channels that refer to one.
    std::unordered_map<std::string, std::string> shownOnChannel_;
    // Module thread only. One parameter element may serve several notifications (the core keeps
    // one parameter per notification, all under the element's uuid): the parameters each listed
    // notification refers to, and those the core deleted while another listed notification
    // still referred to them, which leave the service with the last such notification.
    std::unordered_map<std::string, std::vector<std::string>> parametersOf_;
    std::unordered_set<std::string> releasedParameters_;
};

}  // namespace qev
