/*
 * Carries data both ways between the core and the Veldran web service's data cache. Calls from the
 * core thread copy core objects into output views and queue them under the core's transaction id.
 * The module thread's processMessage turns each message into JSON writes, caching database ids in
 * dbIds_, tracking each channel's shown notification in shownOnChannel_ and deferring shared
 * parameter deletions through parametersOf_ and releasedParameters_. Client writes reach the
 * handle methods on the service's data thread, are checked against stored elements, and are queued
 * back as requests that the module thread passes to the core.
 */
#include "OutputModule/zuno/ZunoOutputModuleImpl.h"

#include "CoreModule/Channel.h"
#include "CoreModule/ChannelType.h"
#include "CoreModule/EscapedText.h"
#include "CoreModule/HexId.h"
#include "CoreModule/Notification.h"
#include "CoreModule/ObjectInputMessageInterface.h"
#include "CoreModule/Parameter.h"
#include "CoreModule/VehicleStatusNotificationElement.h"
#include "OutputModule/ChannelEvent.h"
#include "OutputModule/ChannelTypeEvent.h"
#include "OutputModule/NotificationEvent.h"
#include "OutputModule/ParameterEvent.h"
#include "OutputModule/zuno/JSONConverter.h"
#include "OutputModule/zuno/LogChannel.h"
#include "OutputModule/zuno/QEVZunoServiceBootstrap.h"
#include "OutputModule/zuno/VeldranDefinition.h"
#include "PersistencyModule/QevConfigurationInterface.h"

#include <tq/Uuid.h>

#include <ApplicationServices/ApplicationServices.h>
#include <Logging/CompoundLogChannel.h>
#include <Logging/Log.h>
#include <Command/HttpRequest.h>
#include <Data/XObjectBase.h>
#include <DataLayer/JSONProcessingData.h>
#include <JSONDataCache/DBData/XObject.h>
#include <JSONDataCache/DBDataToJSONTransformator.h>
#include <OEMInterface/OEMDispatcher.h>
#include <SubscrTriggerTQService.h>
#include <TQServiceJSONDataCache.h>

#include <Poco/Exception.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <map>
#include <typeinfo>

namespace qev {

namespace {

using tq::log::LogLevel;
using Result = Zuno::Mapping::OperationResult;
using Zuno::DBData::veldran::SERVICE_NAME;

// Each parameter view's uri is this prefix followed by the parameter's id.
constexpr const char* PARAMETER_URI = "/Veldran/parameters/";
// A channel type created at start gets this prefix plus its fresh UUID as its uri.
constexpr const char* CHANNELTYPE_URI = "/Veldran/channeltypes/";
// This is only a reservation; more channel types still fit, and the vector grows for them.
constexpr std::size_t CHANNEL_TYPE_CAPACITY = 4;
// Members of the elements that the client writes are checked for.
constexpr const char* ID = "id";
constexpr const char* NAME = "name";
constexpr const char* ACTIVE = "active";
constexpr const char* BUSY_PRIO = "busyPrio";
constexpr const char* CHANNELTYPE = "channeltype";
constexpr const char* CONFIRMED_BY_USER = "confirmedByUser";
constexpr const char* USER_CONFIRMATION_REQUIRED = "userConfirmationRequired";
constexpr const char* PRESENTATION_STATE = "presentationState";
constexpr const char* NOTIFICATION_ID = "notificationId";

/// The service definition's row of the resource: its database id is the resource's value.
const Zuno::DBData::veldran::ResourceRow* resourceRow(ZunoOutputModuleImpl::QevResource resource) {
    // Searches linearly by database id. A value with no row gives null, so getQevResourceName logs
    // and returns an empty name, and elementTypeOf returns an empty text.
    for (std::size_t i = 0; i < Zuno::DBData::veldran::RESOURCE_COUNT; ++i) {
        if (Zuno::DBData::veldran::RESOURCES[i].dbId == static_cast<std::int64_t>(resource)) {
            return &Zuno::DBData::veldran::RESOURCES[i];
        }
    }
    return nullptr;
}

/// The text of an exception, with its message for the libraries' exceptions.
std::string describe(const std::exception& error) {
    // For a library exception, displayText gives its name together with its message; every other
    // exception gives what().
    if (const auto* poco = dynamic_cast<const Poco::Exception*>(&error)) {
        return poco->displayText();
    }
    return error.what();
}

}  // namespace

ZunoOutputModuleImpl::ZunoOutputModuleImpl() {
    channelTypes_.reserve(CHANNEL_TYPE_CAPACITY);
}

ZunoOutputModuleImpl::~ZunoOutputModuleImpl() {
    // stopThread comes first, so the module thread is done with the data cache and the bookkeeping
    // maps before tearDownLibraries releases them. Teardown may already have run from
    // customShutdown; each of its steps is guarded or can be repeated.
    stopThread();
    tearDownLibraries();
}

std::weak_ptr<ObjectOutputMessageInterface> ZunoOutputModuleImpl::getObjectOutputMessageInterface() {
    // shared_from_this needs the object to be owned by a shared_ptr, as createZunoOutputModule
    // makes it.
    return std::static_pointer_cast<ObjectOutputMessageInterface>(shared_from_this());
}

void ZunoOutputModuleImpl::setObjectInputMessageInterface(std::weak_ptr<ObjectInputMessageInterface> core) {
    core_ = std::move(core);
}

std::weak_ptr<ObjectInputMessageInterface> ZunoOutputModuleImpl::getObjectInputMessageInterface() const {
    return core_;
}

void ZunoOutputModuleImpl::setQevConfiguationInterface(std::weak_ptr<QevConfigurationInterface> configuration) {
    configuration_ = std::move(configuration);
}

std::vector<std::shared_ptr<ChanneltypeOutputObject>> ZunoOutputModuleImpl::getChannelTypes() const {
    // The copy is taken under the lock, so callers can use it without holding the mutex. The views
    // inside are shared, not copied.
    qev::MutexLock lock(channelTypesMutex_);
    return channelTypes_;
}

// ---- Life cycle and module thread --------------------------------------------------------

bool ZunoOutputModuleImpl::checkRequiredInterfaces() { return logger() && !core_.expired(); }

bool ZunoOutputModuleImpl::customInitialize() {
    // The libraries' debug lines (a WebSocket's end and what the inbound budget still holds)
    // come with the engine's own debug level; their trace lines stay off.
    Logging::Log::SetLogLevel(
        LogEnabled(tq::log::LogLevel::DEBUG) ? Poco::Message::PRIO_DEBUG : Poco::Message::PRIO_INFORMATION, "");
    TQ_LOG_DEBUG(*this) << "Initializing Zuno server...";
    // This channel forwards the libraries' log lines to this module's logger.
    logChannel_ = new qevservicezuno::LogChannel(logger());
    // The fan-out channel lives to the end of the process; asking for it again would log.
    fanOut_ = Logging::Log::GetCompoundLogChannel();
    // With true, the AutoPtr takes a reference of its own, so the fan-out and logChannel_ each
    // hold one. The channel then lives until both have let go.
    fanOut_->addChannel(Poco::AutoPtr<Poco::Channel>(logChannel_.get(), true));
    // The libraries look the host dispatcher up in the locator (the HTTP servers bind to its
    // adapter events); one registered by somebody else stays.
    dispatcher_ = new OEMInterface::OEMDispatcher();
    ApplicationServices::publish(dispatcher_);
    // The bootstrap is given this module; customStart, customStop and interruptCurrentWork drive
    // it.
    bootstrap_ = std::make_shared<qevservicezuno::QEVZunoServiceBootstrap>(this);
    dataCache_ = ApplicationServices::getService<Zuno::TQService::TQServiceJSONDataCache>();
    TQ_LOG_DEBUG(*this) << "Zuno server initialized";
    return true;
}

bool ZunoOutputModuleImpl::customStart() {
    // Resetting the flag lets a start after interruptCurrentWork write again; without it, every
    // send would return false.
    writesGiveWay_ = false;
    bool started = false;
    try {
        // Channel types are written before startup. An exception from either step, or a missing
        // bootstrap, makes the start fail.
        createInitialZunoObjects();
        TQ_LOG_DEBUG(*this) << "Starting Zuno server...";
        started = bootstrap_ && bootstrap_->startup();
    } catch (const std::exception& error) {
        TQ_LOG_ERROR(*this) << "Starting Zuno server: " << error.what();
    }
    if (!started) {
        TQ_LOG_ERROR(*this) << "Starting Zuno server failed!";
        return false;
    }
    TQ_LOG_DEBUG(*this) << "Zuno server started";
    return true;
}

bool ZunoOutputModuleImpl::customStop() {
    TQ_LOG_DEBUG(*this) << "Shutting down Zuno server...";
    // Reports success only when a bootstrap exists and its shutdown returns true.
    if (bootstrap_ && bootstrap_->shutdown()) {
        TQ_LOG_DEBUG(*this) << "Zuno server terminated...";
        return true;
    }
    TQ_LOG_ERROR(*this) << "Terminating Zuno server failed!";
    return false;
}

void ZunoOutputModuleImpl::interruptCurrentWork() {
    // A message in hand may write element after element, each waiting for the data thread behind
    // the changes queued there (a change to every channel, each handed to every subscription):
    // the writes left are dropped, and the one under way returns once the data thread drops it.
    writesGiveWay_ = true;
    if (bootstrap_) {
        bootstrap_->stopDataThread();
    }
}

bool ZunoOutputModuleImpl::customShutdown() {
    tearDownLibraries();
    return true;
}

void ZunoOutputModuleImpl::tearDownLibraries() {
    // The bootstrap first: its data thread ends before the database it may still work on.
    bootstrap_.reset();
    dataCache_.reset();
    // The cached ids and bookkeeping describe the service contents of this run; a later start
    // rebuilds them from empty.
    dbIds_.clear();
    shownOnChannel_.clear();
    parametersOf_.clear();
    releasedParameters_.clear();
    // Guarded, so a second teardown (the destructor after customShutdown) does nothing. The
    // pointer removed is the same one that was added.
    if (logChannel_) {
        fanOut_->removeChannel(Poco::AutoPtr<Poco::Channel>(logChannel_.get(), true));
        logChannel_.reset();
    }
    // Withdraws only the dispatcher this module published.
    if (dispatcher_) {
        ApplicationServices::withdraw(dispatcher_);
        dispatcher_.reset();
    }
    // Cleared under the lock because copyChannelObject reads the list on the core thread.
    qev::MutexLock lock(channelTypesMutex_);
    channelTypes_.clear();
}

void ZunoOutputModuleImpl::createInitialZunoObjects() {
    // Without a configuration nothing is written, and the core gets no channel types.
    const auto configuration = configuration_.lock();
    if (!configuration) {
        return;
    }
    auto views = getChannelTypes();
    // Configured names are written only when no views exist yet. Names {"PrimaryDisplay","HUD"},
    // for example, give two channeltype elements, each with a new UUID and the uri
    // "/Veldran/channeltypes/" plus that UUID. Views that already exist are passed on without
    // being written again.
    if (views.empty()) {
        for (const auto& name : configuration->getSupportedChannelTypeNames()) {
            const auto uuid = tq::UuidGenerator::generateUuid();
            auto view = std::make_shared<ChanneltypeOutputObject>(uuid, name, CHANNELTYPE_URI + uuid);
            sendCreatedObject(QevResource::CHANNELTYPES, JSONConverter::convertToJson(*view));
            // The lock covers only the push, not the write to the service before it.
            qev::MutexLock lock(channelTypesMutex_);
            channelTypes_.push_back(view);
            views.push_back(std::move(view));
        }
    }
    std::vector<ChannelType> channelTypes;
    channelTypes.reserve(views.size());
    for (const auto& view : views) {
        channelTypes.emplace_back(view->getUuid(), view->getName());
    }
    // All types go to the core in one call, under a default-constructed transaction id.
    if (const auto core = core_.lock()) {
        core->createChanneltypes(tq::TransactionId(), std::move(channelTypes));
    }
}

std::string ZunoOutputModuleImpl::getQevResourceName(QevResource resource) const {
    if (const auto* row = resourceRow(resource)) {
        return row->name;
    }
    TQ_LOG_ERROR(*this) << "Resource is not existing!";
    return "";
}

const char* ZunoOutputModuleImpl::elementTypeOf(QevResource resource) {
    const auto* row = resourceRow(resource);
    return row ? row->element : "";
}

// ---- Writes into the service (module thread, or the main thread at start) ---------------

void ZunoOutputModuleImpl::logSending(const char* what, const std::string& resource,
                                      const Poco::JSON::Object& object) const {
    // An object without "id" is logged as a warning and still sent.
    if (!object.has("id")) {
        TQ_LOG_WARN(*this) << what << resource << " without UUID!";
    } else {
        TQ_LOG_VERBOSE(*this) << what << resource << " with UUID " << object.get("id").convert<std::string>();
    }
}

bool ZunoOutputModuleImpl::sendCreatedObject(QevResource resource,
                                             const Poco::SharedPtr<Poco::JSON::Object>& object) {
    // While writes give way, nothing reaches the data cache and false is returned. The database id
    // of a created element is not cached here; getDbId fetches it on first use.
    if (writesGiveWay_) {
        return false;
    }
    const auto name = getQevResourceName(resource);
    logSending("Sending object creation for ", name, *object);
    return dataCache_->createXObjectByIPC(SERVICE_NAME, name, object);
}

bool ZunoOutputModuleImpl::sendUpdatedObject(QevResource resource,
                                             const Poco::SharedPtr<Poco::JSON::Object>& object) {
    return sendUpdatedObjects(resource, {object});
}

bool ZunoOutputModuleImpl::sendUpdatedObjects(QevResource resource,
                                              const std::vector<Poco::SharedPtr<Poco::JSON::Object>>& objects) {
    // An empty list is never sent. All objects go to the data cache in one call, so the batch
    // waits on the data thread once rather than once per object.
    if (writesGiveWay_ || objects.empty()) {
        return false;
    }
    const auto name = getQevResourceName(resource);
    for (const auto& object : objects) {
        logSending("Sending object update for ", name, *object);
    }
    return dataCache_->updateXObjectsByIPC(SERVICE_NAME, name, objects);
}

bool ZunoOutputModuleImpl::sendDeletedObject(QevResource resource, const std::string& uuid) {
    if (writesGiveWay_) {
        return false;
    }
    TQ_LOG_VERBOSE(*this) << "Sending object deletion for object with UUID " << uuid;
    const auto name = getQevResourceName(resource);
    // The cached id is removed before the deletion, so a later getDbId for the same UUID asks the
    // database again.
    dbIds_.erase(name + '/' + uuid);
    return dataCache_->deleteXObjectByIPC(SERVICE_NAME, name, uuid);
}

// The key is the resource name, '/' and the UUID, for example "channels/" plus the UUID. A cached
// id is returned even while writes give way, but a miss then gives -1 without asking the data
// cache. Negative answers are not cached, so an element not yet written is looked up again next
// time.
std::int64_t ZunoOutputModuleImpl::getDbId(QevResource resource, const std::string& uuid) {
    const auto name = getQevResourceName(resource);
    const auto key = name + '/' + uuid;
    if (const auto found = dbIds_.find(key); found != dbIds_.end()) {
        return found->second;
    }
    if (writesGiveWay_) {
        return -1;
    }
    const auto id = dataCache_->getDBIdByUuid(SERVICE_NAME, name, elementTypeOf(resource), uuid);
    if (id >= 0) {
        dbIds_.emplace(key, id);
    }
    return id;
}

// ---- Module thread: the core's changes into the service ---------------------------------

bool ZunoOutputModuleImpl::processMessage(tq::Message<MessageTypeOutput>& message) {
    using Type = MessageTypeOutput;
    // Each case casts to the event class that the matching enqueue method created for that type.
    // Any type not listed returns false.
    switch (message.getMessageType()) {
        case Type::NOTIFICATION_CREATED: {
            const auto& event = static_cast<NotificationEvent&>(message);
            processNotificationCreated(*event.getNotification(), event.getVehicleStatusNotifications());
            return true;
        }
        case Type::CONFIRM_NOTIFICATION: {
            const auto& event = static_cast<NotificationEvent&>(message);
            processConfirmNotification(*event.getNotification(), event.getConfirmationPromise());
            return true;
        }
        case Type::NOTIFICATION_UPDATED:
            processNotificationUpdated(*static_cast<NotificationEvent&>(message).getNotification());
            return true;
        case Type::NOTIFICATION_DELETED: {
            const auto& event = static_cast<NotificationEvent&>(message);
            processNotificationDeleted(event.getNotificationUuid(), event.getVehicleStatusNotifications());
            return true;
        }
        case Type::VEHICLE_STATUS_NOTIFICATION_ELEMENT_CREATED:
            sendCreatedObject(QevResource::VEHICLE_STATUS,
                              JSONConverter::convertToJson(
                                  *static_cast<NotificationEvent&>(message).getVehicleStatusNotifications(), *this));
            return true;
        case Type::CHANNELTYPE_CREATED:
            sendCreatedObject(QevResource::CHANNELTYPES,
                              JSONConverter::convertToJson(*static_cast<ChannelTypeEvent&>(message).getChannelType()));
            return true;
        case Type::CREATE_CHANNEL:
            processCreateChannel(*static_cast<ChannelEvent&>(message).getChannel());
            return true;
        case Type::CHANNEL_CREATED:
            processChannelCreated(*static_cast<ChannelEvent&>(message).getChannel());
            return true;
        case Type::SET_CHANNEL_IS_ACTIVE:
        case Type::SET_CHANNEL_BUSYPRIO:
        case Type::SET_CHANNEL_IS_ACTIVE_AND_BUSYPRIO:
            processUpdateChannel(*static_cast<ChannelEvent&>(message).getChannel(), message.getMessageType());
            return true;
        case Type::CHANNEL_UPDATED:
            processChannelUpdated(*static_cast<ChannelEvent&>(message).getChannel());
            return true;
        case Type::ACTIVE_NOTIFICATION_CHANGED:
            processActiveNotificationChanged(static_cast<ChannelEvent&>(message).getChannelsToUpdate());
            return true;
        case Type::PROVIDE_ZUNO_SERVICE:
            // Nothing is written; the message only passes through the queue under its transaction
            // id.
            return true;
        case Type::CHANNEL_DELETED: {
            const auto& uuid = static_cast<ChannelEvent&>(message).getChannelUuid();
            // The channel is forgotten first, so releaseChannelsShowing never writes to the
            // deleted channel.
            shownOnChannel_.erase(uuid);
            sendDeletedObject(QevResource::CHANNELS, uuid);
            return true;
        }
        case Type::PARAMETER_CREATED:
            processParameterCreated(*static_cast<ParameterEvent&>(message).getParameter());
            return true;
        case Type::PARAMETER_UPDATED:
            processParameterUpdated(*static_cast<ParameterEvent&>(message).getParameter());
            return true;
        case Type::PARAMETER_DELETED:
            processParameterDeleted(static_cast<ParameterEvent&>(message).getParameterUuid());
            return true;
        default:
            return false;
    }
}

void ZunoOutputModuleImpl::processNotificationCreated(
    NotificationOutputObject& notification, const std::shared_ptr<VehicleStatusNotificationOutputObject>& element) {
    // Parameter ids are resolved before the notification is written, so its JSON can refer to
    // them. A parameter not yet in the service gives -1.
    std::vector<std::int64_t> parameterIds;
    std::vector<std::string> parameterUuids;
    parameterIds.reserve(notification.getParameters().size());
    parameterUuids.reserve(notification.getParameters().size());
    for (const auto& parameter : notification.getParameters()) {
        parameterIds.push_back(getDbId(QevResource::PARAMETERS, parameter->getUuid()));
        parameterUuids.push_back(parameter->getUuid());
    }
    notification.setParametersDbIds(std::move(parameterIds));
    // parameterInUse and processNotificationDeleted check this UUID list later to decide whether a
    // parameter may be deleted.
    parametersOf_[notification.getUuid()] = std::move(parameterUuids);
    sendCreatedObject(QevResource::NOTIFICATIONS, JSONConverter::convertToJson(notification, *this));
    // After the notification, so that the element can refer to it.
    if (element) {
        updateVehicleStatusElement(*element);
    }
}

void ZunoOutputModuleImpl::processNotificationUpdated(NotificationOutputObject& notification) {
    // Only the UUID, presentation state and confirmed flag are written; the rest of the stored
    // notification stays as it is.
    sendUpdatedObject(QevResource::NOTIFICATIONS,
                      JSONConverter::convertToJson(notification.getUuid(), notification.getPresentationState(),
                                                   notification.isConfirmedByUser()));
}

void ZunoOutputModuleImpl::processNotificationDeleted(
    const std::string& uuid, const std::shared_ptr<VehicleStatusNotificationOutputObject>& element) {
    // The order is: the element first, then the channels showing the notification, then the
    // notification itself, and finally the parameters it listed.
    if (element) {
        updateVehicleStatusElement(*element);
    }
    releaseChannelsShowing(uuid);
    sendDeletedObject(QevResource::NOTIFICATIONS, uuid);
    const auto listed = parametersOf_.find(uuid);
    if (listed == parametersOf_.end()) {
        return;
    }
    // The list is moved out and erased before the loop, so parameterInUse no longer counts this
    // notification. With {N1:[P], N2:[P]} and P already released, deleting N1 keeps P because N2
    // still uses it; deleting N2 then deletes P.
    const auto parameters = std::move(listed->second);
    parametersOf_.erase(listed);
    // A shared parameter the core deleted with an earlier notification goes with the last one.
    for (const auto& parameter : parameters) {
        if (releasedParameters_.count(parameter) != 0 && !parameterInUse(parameter)) {
            releasedParameters_.erase(parameter);
            sendDeletedObject(QevResource::PARAMETERS, parameter);
        }
    }
}

void ZunoOutputModuleImpl::processParameterCreated(const ParameterOutputObject& parameter) {
    // A parameter created again is no longer waiting for deletion.
    releasedParameters_.erase(parameter.getUuid());
    // When the service already holds the parameter, for example after a deferred deletion, it is
    // overwritten in full instead of being created a second time.
    if (getDbId(QevResource::PARAMETERS, parameter.getUuid()) >= 0) {
        sendUpdatedObject(QevResource::PARAMETERS, JSONConverter::convertToReplacingJson(parameter, *this));
    } else {
        sendCreatedObject(QevResource::PARAMETERS, JSONConverter::convertToJson(parameter, *this));
    }
}

void ZunoOutputModuleImpl::processParameterUpdated(const ParameterOutputObject& parameter) {
    sendUpdatedObject(QevResource::PARAMETERS, JSONConverter::convertToReplacingJson(parameter, *this));
}

void ZunoOutputModuleImpl::processParameterDeleted(const std::string& uuid) {
    // While a notification still lists the parameter, it is only marked; it is deleted with the
    // last notification that lists it.
    if (parameterInUse(uuid)) {
        releasedParameters_.insert(uuid);
        return;
    }
    releasedParameters_.erase(uuid);
    sendDeletedObject(QevResource::PARAMETERS, uuid);
}

bool ZunoOutputModuleImpl::parameterInUse(const std::string& uuid) const {
    // Walks every notification and every list.
    return std::any_of(parametersOf_.begin(), parametersOf_.end(), [&uuid](const auto& listed) {
        return std::find(listed.second.begin(), listed.second.end(), uuid) != listed.second.end();
    });
}

void ZunoOutputModuleImpl::updateVehicleStatusElement(VehicleStatusNotificationOutputObject& element) {
    std::vector<std::int64_t> ids;
    const auto listed = element.getVehicleStatusNotifications();
    // Each listed notification gives one id, -1 for one not yet in the service. The element is
    // then written as an update, never as a creation.
    ids.reserve(listed->size());
    for (const auto& notification : *listed) {
        ids.push_back(getDbId(QevResource::NOTIFICATIONS, notification->getUuid()));
    }
    element.setVehicleStatusNotificationsDbIds(std::move(ids));
    sendUpdatedObject(QevResource::VEHICLE_STATUS, JSONConverter::convertToJson(element, *this));
}

Poco::SharedPtr<Poco::JSON::Object> ZunoOutputModuleImpl::channelJson(ChannelOutputObject& channel) {
    // Ids are resolved into the view before conversion. getDbId may ask the data cache, so this
    // step can wait on the data thread.
    if (const auto channelType = channel.getChannelType()) {
        channel.setChannelTypeDbId(getDbId(QevResource::CHANNELTYPES, channelType->getUuid()));
    }
    const auto shown = channel.getActiveNotification();
    if (shown) {
        channel.setActiveNotificationDbId(getDbId(QevResource::NOTIFICATIONS, shown->getUuid()));
    }
    // Passing -1 when nothing is shown removes the channel's entry.
    recordShown(channel.getUuid(), shown, shown ? channel.getActiveNotificationDbId() : -1);
    return JSONConverter::convertToJson(channel, *this);
}

void ZunoOutputModuleImpl::recordShown(const std::string& channelUuid,
                                       const std::shared_ptr<NotificationOutputObject>& shown, std::int64_t shownId) {
    // Only a notification whose element was found is recorded, so releaseChannelsShowing writes -1
    // only to channels whose written reference pointed at an element. An id of 12 records the
    // UUID; an id of -1 erases the entry.
    if (shown && shownId >= 0) {
        shownOnChannel_[channelUuid] = shown->getUuid();
    } else {
        shownOnChannel_.erase(channelUuid);
    }
}

void ZunoOutputModuleImpl::releaseChannelsShowing(const std::string& notificationUuid) {
    std::vector<Poco::SharedPtr<Poco::JSON::Object>> released;
    for (auto it = shownOnChannel_.begin(); it != shownOnChannel_.end();) {
        if (it->second != notificationUuid) {
            ++it;
            continue;
        }
        // Each such channel gets its active-notification reference set to -1 and leaves the map.
        // erase returns the next position, so the walk continues from there.
        released.push_back(JSONConverter::convertToJson(it->first, std::int64_t{-1}));
        it = shownOnChannel_.erase(it);
    }
    // Before the notification goes, so that no answer refers to an element that is not there;
    // the channels' subscribers are told as by any update, the channels written as one.
    if (!released.empty()) {
        sendUpdatedObjects(QevResource::CHANNELS, released);
    }
}

void ZunoOutputModuleImpl::processChannelCreated(ChannelOutputObject& channel) {
    const auto json = channelJson(channel);
    // A client's channel is in the service since its creation; a second creation would fail.
    if (getDbId(QevResource::CHANNELS, channel.getUuid()) >= 0) {
        sendUpdatedObject(QevResource::CHANNELS, json);
    } else {
        sendCreatedObject(QevResource::CHANNELS, json);
    }
}

void ZunoOutputModuleImpl::processChannelUpdated(ChannelOutputObject& channel) {
    sendUpdatedObject(QevResource::CHANNELS, channelJson(channel));
}

void ZunoOutputModuleImpl::processActiveNotificationChanged(
    std::vector<std::shared_ptr<ChannelOutputObject>> channels) {
    // The notification first seen per channel type, in ascending order of the type's name.
    std::map<std::string, std::shared_ptr<NotificationOutputObject>> shownByChannelType;
    std::vector<Poco::SharedPtr<Poco::JSON::Object>> written;
    written.reserve(channels.size());
    for (const auto& channel : channels) {
        // Null entries are skipped and produce no write.
        if (!channel) {
            continue;
        }
        std::int64_t shownId = -1;
        if (const auto shown = channel->getActiveNotification()) {
            TQ_LOG_INFO(*this) << "Channel: " << EscapedText{channel->getName()}
                               << ", Active notification in channel: " << HexId{shown->getNotificationId()}
                               << ", Presentation State: " << shown->getPresentationState();
            shownId = getDbId(QevResource::NOTIFICATIONS, shown->getUuid());
            // A channel without a channel type of this module is still updated, but starts nothing.
            if (const auto channelType = channel->getChannelType()) {
                // emplace keeps the first notification seen for a type name; later channels of the
                // same type do not replace it.
                shownByChannelType.emplace(channelType->getName(), shown);
            }
        } else {
            TQ_LOG_INFO(*this) << "Channel: " << EscapedText{channel->getName()}
                               << ", Active notification in channel: null";
        }
        recordShown(channel->getUuid(), channel->getActiveNotification(), shownId);
        written.push_back(JSONConverter::convertToJson(channel->getUuid(), shownId));
    }
    // A warning shown on every display channel reaches the service as one write: its channels
    // wait for the data thread's work in hand once, not once each.
    if (!written.empty()) {
        sendUpdatedObjects(QevResource::CHANNELS, written);
    }

    std::vector<std::uint32_t> updated;
    // The walk is in ascending type name. Suppose channel A of type "HUD" and channel B of type
    // "PrimaryDisplay" both show notification 7, whose master type is "PrimaryDisplay" and whose
    // state is STARTED. "HUD" comes first: 7 is written once, but the master type differs. At
    // "PrimaryDisplay", 7 is not written again, the master matches, and the core hears
    // presentationStarted once.
    for (const auto& [channelType, shown] : shownByChannelType) {
        const auto id = shown->getNotificationId();
        if (std::find(updated.begin(), updated.end(), id) == updated.end()) {
            updated.push_back(id);
            processNotificationUpdated(*shown);
        }
        // Its show times run from here: the core starts them when told.
        const auto core = core_.lock();
        if (core && shown->getPresentationStateEnum() == NotificationOutputObject::PresentationState::STARTED &&
            shown->getMasterChannelType() == channelType) {
            TQ_LOG_INFO(*this) << "Active notification will try to be started = " << HexId{id};
            core->presentationStarted(getCurrentlyProcessedTransactionId(), id, std::chrono::steady_clock::now());
        }
    }
}

// ---- Module thread: client requests to the core -----------------------------------------

void ZunoOutputModuleImpl::processCreateChannel(const ChannelOutputObject& channel) {
    if (const auto core = core_.lock()) {
        // The view becomes a core Channel and goes to the core under the transaction id of the
        // queued message. Without a core, the request is dropped.
        core->createChannel(getCurrentlyProcessedTransactionId(), copyChannelObject(channel));
    }
}

void ZunoOutputModuleImpl::processUpdateChannel(const ChannelOutputObject& channel, MessageTypeOutput kind) {
    const auto core = core_.lock();
    if (!core) {
        return;
    }
    const auto id = getCurrentlyProcessedTransactionId();
    // Only the members the kind names reach the core. SET_CHANNEL_BUSYPRIO, for example, ignores
    // the view's active flag, which was not posted.
    switch (kind) {
        case MessageTypeOutput::SET_CHANNEL_IS_ACTIVE_AND_BUSYPRIO:
            core->setChannelIsActiveAndBusyPrio(id, channel.getUuid(), channel.isActive(), channel.getBusyPrio());
            break;
        case MessageTypeOutput::SET_CHANNEL_IS_ACTIVE:
            core->setChannelIsActive(id, channel.getUuid(), channel.isActive());
            break;
        case MessageTypeOutput::SET_CHANNEL_BUSYPRIO:
            core->setChannelBusyPrio(id, channel.getUuid(), channel.getBusyPrio());
            break;
        default:
            break;
    }
}

void ZunoOutputModuleImpl::processConfirmNotification(const NotificationOutputObject& notification,
                                                      ConfirmationPromise promise) {
    if (const auto core = core_.lock()) {
        // The promise travels unchanged to the core.
        core->setNotificationConfirmed(getCurrentlyProcessedTransactionId(), notification.getUuid(), promise);
    }
}

// ---- Client requests queued (the service's data thread) ---------------------------------

void ZunoOutputModuleImpl::createChannel(std::shared_ptr<ChannelOutputObject> channel) {
    // enqueue gives the message a fresh transaction id; the core later receives the channel
    // through processCreateChannel.
    enqueue(std::make_unique<ChannelEvent>(std::move(channel), MessageTypeOutput::CREATE_CHANNEL));
}

void ZunoOutputModuleImpl::updateChannel(std::shared_ptr<ChannelOutputObject> channel, MessageTypeOutput kind) {
    // This text only labels the log line.
    const char* what = kind == MessageTypeOutput::SET_CHANNEL_BUSYPRIO                 ? "busyPrio"
                       : kind == MessageTypeOutput::SET_CHANNEL_IS_ACTIVE_AND_BUSYPRIO ? "active+busyPrio"
                       : kind == MessageTypeOutput::SET_CHANNEL_IS_ACTIVE              ? "active"
                                                                                       : "nothing";
    TQ_LOG_VERBOSE(*this) << "Channel (update " << what << ") with UUID: " << channel->getUuid() << " in Queue.";
    enqueue(std::make_unique<ChannelEvent>(std::move(channel), kind));
}

void ZunoOutputModuleImpl::confirmNotification(std::shared_ptr<NotificationOutputObject> notification,
                                               ConfirmationPromise promise) {
    // A view without the confirmed flag is dropped with a log line and never queued.
    if (!notification->isConfirmedByUser()) {
        TQ_LOG_VERBOSE(*this) << "NotificationConfirmation failed. ConfirmedByUser was false...";
        return;
    }
    TQ_LOG_VERBOSE(*this) << "Notification (confirmed) with name: " << notification->getName()
                          << " and UUID: " << notification->getUuid() << " in Queue.";
    enqueue(std::make_unique<NotificationEvent>(std::move(notification), MessageTypeOutput::CONFIRM_NOTIFICATION,
                                                promise));
}

// ---- Client writes (the service's data thread) -------------------------------------------

Zuno::Mapping::OperationResult::Enum ZunoOutputModuleImpl::handleCreatedXObject(const std::string& service,
                                                                                const std::string& resource,
                                                                                const Zuno::Data::XObjectBase& object,
                                                                                Zuno::Mapping::ProcessingData& data) {
    TQ_LOG_INFO(*this) << "Received POST request for resource /" << service << "/" << resource;
    // refuseUnknown returns true only for Veldran's channels resource; any other name is logged
    // and refused.
    if (!refuseUnknown(service, resource, QevResource::CHANNELS,
                       "Post to this resource by Zuno clients is not allowed by schema")) {
        return Result::ErrorOnUpdate;
    }
    // Once the request is queued, the core will act on it, so a later exception still answers
    // ObjectUpdated.
    bool queued = false;
    try {
        const auto uuid = object.getId().toString();
        const Poco::JSON::Object* posted = data.jsonObject;
        // A new channel needs a UUID from the object, plus posted values for active, name and
        // channeltype. A posted id is refused.
        if (uuid.empty() || !posted || !posted->has(ACTIVE) || !posted->has(NAME) || !posted->has(CHANNELTYPE) ||
            posted->has(ID)) {
            warn("Could not create XObject of type CHANNELS. Invalid attribute values.");
            return Result::ErrorOnUpdate;
        }
        const StoredChannels channels = storedChannels();
        // The post is refused once the stored channels number more than MAX_CHANNELS.
        if (channels.size() > MAX_CHANNELS) {
            TQ_LOG_WARN(*this) << "Could not create XObject of type CHANNELS. The service holds " << MAX_CHANNELS
                               << " channels already.";
            return Result::ErrorOnUpdate;
        }
        if (!posted->get(ACTIVE).convert<bool>()) {
            // An inactive channel needs an active one of its channel type beside it.
            Zuno::DBData::XObject stored;
            // ObjectUnchanged is selectXObject's success answer; stored then holds the element as
            // the database has it.
            if (dataCache_->selectXObject(data.dbId, stored) != Result::ObjectUnchanged) {
                warn("Could find dbXOBject");
                warn("Could not create XObject of type CHANNELS.");
                return Result::ErrorOnUpdate;
            }
            if (!checkIfOtherActiveChannelsWithChannelTypeExist(stored, channels)) {
                warn("Could not create XObject of type CHANNELS.");
                return Result::ErrorOnUpdate;
            }
        }
        TQ_LOG_VERBOSE(*this) << "POST creation of XObject of type CHANNELS";
        auto channel = JSONConverter::convertToChannelObject(uuid, posted);
        const auto channelType = channel->getChannelType();
        TQ_LOG_VERBOSE(*this) << "Channel to create: " << *channel
                              << " with channeltypeUuid: " << (channelType ? channelType->getUuid() : std::string());
        // The database holds the new element already: the core may have it.
        createChannel(std::move(channel));
        queued = true;
        // An empty element name reports the whole channels collection as changed to its
        // subscribers.
        triggerSubscriptions(service, resource, "", nullptr);
        return Result::ObjectUpdated;
    } catch (const std::exception& error) {
        TQ_LOG_ERROR(*this) << "Getting exception when handling POST request: " << describe(error);
        return queued ? Result::ObjectUpdated : Result::ErrorOnUpdate;
    }
}

Zuno::Mapping::OperationResult::Enum ZunoOutputModuleImpl::handleUpdateXObject(const std::string& service,
                                                                               const std::string& resource,
                                                                               const Zuno::Data::XObjectBase&,
                                                                               Zuno::Mapping::ProcessingData& data) {
    TQ_LOG_INFO(*this) << "Received POST request for element of resource /" << service << "/" << resource;
    try {
        Zuno::DBData::XObject stored;
        // Reads the element named by the request's database id; if it cannot be read, the write is
        // refused.
        if (dataCache_->selectXObject(data.dbId, stored) != Result::ObjectUnchanged) {
            return Result::ErrorOnUpdate;
        }
        const std::string uuid = stored.getUUID();
        Zuno::DataLayer::JSONProcessingData posted;
        posted.jsonObject = data.jsonObject;
        QueuedRequest request;
        // handleUpdate checks the post and fills request without running it.
        if (!handleUpdate(service, resource, uuid, posted, stored, request)) {
            return Result::ErrorOnUpdate;
        }
        const auto result = dataCache_->updateXObjectWithPOSTRequestProcessingData(
            Zuno::DataLayer::JSONProcessingContext::InputIPC, service, resource, stored, posted);
        switch (result) {
            case Result::ObjectUpdated:
                triggerSubscriptions(service, resource, uuid, data.jsonObject);
                break;
            case Result::ObjectUnchanged:
                TQ_LOG_INFO(*this)
                    << "ObjectUnchanged: updateXObjectWithPOSTRequestProcessingData did not update element for "
                    << service << "/" << resource;
                break;
            case Result::ErrorOnUpdate:
            case Result::ServiceErrorOnUpdate:
                TQ_LOG_ERROR(*this)
                    << "ErrorOnUpdate or ServiceErrorOnUpdate: updateXObjectWithPOSTRequestProcessingData "
                       "failed to update element for "
                    << service << "/" << resource;
                break;
            default:
                TQ_LOG_ERROR(*this) << "UpdateXObject failed to update element for " << service << "/" << resource;
                break;
        }
        // Only a write the database took reaches the core.
        if (result == Result::ObjectUpdated || result == Result::ObjectUnchanged) {
            // ObjectUnchanged also forwards, so a repeated identical post still reaches the core.
            request();
        }
        return result;
    } catch (const std::exception&) {
        return Result::ErrorOnUpdate;
    }
}

bool ZunoOutputModuleImpl::handleUpdate(const std::string& service, const std::string& resource,
                                        const std::string& uuid, Zuno::DataLayer::JSONProcessingData& data,
                                        Zuno::DBData::XObject& stored, QueuedRequest& request) {
    using Presentation = NotificationOutputObject;
    try {
        const Poco::JSON::Object* posted = data.jsonObject;
        // The notification branch demands an element UUID, no posted id, and confirmedByUser
        // posted as true; anything else is refused.
        if (resource == getQevResourceName(QevResource::NOTIFICATIONS) && service == SERVICE_NAME) {
            if (uuid.empty() || !posted || posted->has(ID) || !posted->has(CONFIRMED_BY_USER) ||
                !posted->get(CONFIRMED_BY_USER).convert<bool>()) {
                warn("Could not update XObject of type NOTIFICATIONS. Invalid attribute values.");
                return false;
            }
            Poco::JSON::Object json;
            // Reads the stored element back as JSON to check its confirmation rule and its
            // presentation state.
            if (!Zuno::JSONDataCache::DBDataToJSONTransformator::transformXObjectToJSONObject(stored, json, 0) ||
                !json.has(USER_CONFIRMATION_REQUIRED)) {
                warn("Could not update XObject of type NOTIFICATIONS. Could not check if notification requires "
                     "confirmation.");
                return false;
            }
            if (json.get(USER_CONFIRMATION_REQUIRED).convert<std::string>() ==
                Presentation::CONFIRMATION_NOT_REQUIRED_TEXT) {
                TQ_LOG_VERBOSE(*this)
                    << "Could not update XObject of type NOTIFICATIONS. Can not confirm non-confirmable "
                       "notification.";
                return false;
            }
            const auto storedState = json.get(PRESENTATION_STATE);
            // A stored notification without presentationState counts as empty text. That is
            // neither started nor waiting, so its confirmation carries NONE.
            const auto state = storedState.isEmpty() ? std::string() : storedState.convert<std::string>();
            if (state == Presentation::PRESENTATION_STARTED_TEXT) {
                TQ_LOG_DEBUG(*this) << "Confirmation not allowed in current state:0x" << std::hex
                                    << json.get(NOTIFICATION_ID).convert<std::uint32_t>() << std::dec << " " << state;
                return false;
            }
            TQ_LOG_VERBOSE(*this) << "Updating XObject of type NOTIFICATIONS";
            // The client is answered now, the core decides later by its own state: what it was
            // told of a waiting notification (confirmed, finished unseen) goes along, so that the
            // core keeps it though it may have begun to show the notification in between.
            const bool waiting = state == Presentation::PRESENTATION_INITIALIZED_TEXT ||
                                 state == Presentation::PRESENTATION_POSTPONED_TEXT;
            handleUpdateNotification(uuid, posted,
                                     waiting ? ConfirmationPromise::ACCEPTED_WHILE_WAITING : ConfirmationPromise::NONE,
                                     request);
            return true;
        }
        // Any resource other than notifications and channels is refused here.
        if (!refuseUnknown(service, resource, QevResource::CHANNELS,
                           "Post to an object of this resource by Zuno clients is not allowed by schema")) {
            return false;
        }
        // A channel write needs active, busyPrio or both; a posted id is refused.
        if (uuid.empty() || !posted || posted->has(ID) || !(posted->has(ACTIVE) || posted->has(BUSY_PRIO))) {
            warn("Could not update XObject of type CHANNELS. Invalid attribute values.");
            return false;
        }
        // Only switching a channel off needs another active channel of its type; switching on, or
        // changing busyPrio alone, skips this check.
        if (posted->has(ACTIVE) && !posted->get(ACTIVE).convert<bool>() &&
            !checkIfOtherActiveChannelsWithChannelTypeExist(stored, storedChannels())) {
            warn("Could not update XObject of type CHANNELS.");
            return false;
        }
        TQ_LOG_VERBOSE(*this) << "Updating XObject of type CHANNELS";
        handleUpdateChannel(uuid, posted, request);
        return true;
    } catch (const std::exception& error) {
        TQ_LOG_ERROR(*this) << "Getting exception when handling POST CREATE: " << describe(error);
        return false;
    }
}

void ZunoOutputModuleImpl::handleUpdateChannel(const std::string& uuid, const Poco::JSON::Object* posted,
                                               QueuedRequest& request) {
    const bool active = posted->has(ACTIVE);
    const bool busyPrio = posted->has(BUSY_PRIO);
    // Picks the kind from the posted members: both give the combined kind, active alone gives
    // SET_CHANNEL_IS_ACTIVE, and otherwise SET_CHANNEL_BUSYPRIO, since handleUpdate ensured that
    // one of the two is present.
    const auto kind = active && busyPrio ? MessageTypeOutput::SET_CHANNEL_IS_ACTIVE_AND_BUSYPRIO
                      : active           ? MessageTypeOutput::SET_CHANNEL_IS_ACTIVE
                                         : MessageTypeOutput::SET_CHANNEL_BUSYPRIO;
    auto channel = JSONConverter::convertToChannelObject(uuid, posted);
    // The lambda is mutable so the captured view can be moved into updateChannel; after one run,
    // the capture is empty.
    request = [this, channel = std::move(channel), kind]() mutable { updateChannel(std::move(channel), kind); };
}

void ZunoOutputModuleImpl::handleUpdateNotification(const std::string& uuid, const Poco::JSON::Object* posted,
                                                    ConfirmationPromise promise, QueuedRequest& request) {
    auto notification = JSONConverter::convertToNotificationObject(uuid, posted);
    // Same shape as the channel request: the promise is copied, and the view is moved on when the
    // request runs.
    request = [this, notification = std::move(notification), promise]() mutable {
        confirmNotification(std::move(notification), promise);
    };
}

auto ZunoOutputModuleImpl::storedChannels() -> StoredChannels {
    StoredChannels channels;
    // Fills the list with the stored elements of channels, as the data cache hands them out.
    dataCache_->getXObjectsWithAttributesOfValues(SERVICE_NAME, getQevResourceName(QevResource::CHANNELS), channels);
    return channels;
}

bool ZunoOutputModuleImpl::checkIfOtherActiveChannelsWithChannelTypeExist(Zuno::DBData::XObject& channel,
                                                                         const StoredChannels& channels) {
    using Zuno::JSONDataCache::DBDataToJSONTransformator;
    Poco::JSON::Object json;
    if (!DBDataToJSONTransformator::transformXObjectToJSONObject(channel, json, 0) || !json.has(NAME) ||
        !json.has(CHANNELTYPE)) {
        warn("Could not check if there are any other channels with the same channel type. Invalid attribute values. "
             "Channeltype or name is missing.");
        return false;
    }
    // A reference is written as the referenced element's id, name and uri: equal texts, one type.
    const auto channelType = json.get(CHANNELTYPE).convert<std::string>();
    const auto name = json.get(NAME).convert<std::string>();
    // Other channels are told apart by name: one with the same name counts as the channel itself
    // and is skipped, as are null entries, unreadable ones and those without a name. The first
    // other channel with an equal channeltype text and active set to true gives true. Deactivating
    // one of two channels of the same type therefore passes only while the other is active.
    for (const auto& other : channels) {
        Poco::JSON::Object otherJson;
        if (other.isNull() || !DBDataToJSONTransformator::transformXObjectToJSONObject(*other, otherJson, 0) ||
            !otherJson.has(NAME) || otherJson.get(NAME).convert<std::string>() == name) {
            continue;
        }
        if (otherJson.has(CHANNELTYPE) && otherJson.get(CHANNELTYPE).convert<std::string>() == channelType &&
            otherJson.has(ACTIVE) && otherJson.get(ACTIVE).convert<bool>()) {
            return true;
        }
    }
    TQ_LOG_WARN(*this) << "No other active channels with channeltype of channel " << EscapedText{name};
    return false;
}

bool ZunoOutputModuleImpl::refuseUnknown(const std::string& service, const std::string& resource,
                                         QevResource writable, const char* notWritable) const {
    // Returns true only when the service is Veldran and the resource is the writable one.
    // Otherwise the warning tells a known but read-only resource from an unknown one.
    if (service != SERVICE_NAME) {
        warn("Request to unknown service");
        return false;
    }
    if (resource == getQevResourceName(writable)) {
        return true;
    }
    bool known = false;
    for (std::size_t i = 0; i < Zuno::DBData::veldran::RESOURCE_COUNT; ++i) {
        // Every row is checked, and known stays true once set.
        known = known || resource == Zuno::DBData::veldran::RESOURCES[i].name;
    }
    warn(known ? notWritable : "Request to unknown resource");
    return false;
}

void ZunoOutputModuleImpl::warn(const char* text) const {
    TQ_LOG_WARN(*this) << text;
}

void ZunoOutputModuleImpl::triggerSubscriptions(const std::string& service, const std::string& resource,
                                                const std::string& element, const Poco::JSON::Object* data) const {
    // The trigger service is looked up on every call; without it, the change is only logged.
    const auto trigger = ApplicationServices::getService<Zuno::TQService::SubscrTriggerTQService>();
    if (trigger.isNull()) {
        warn("Cannot trigger subscriptions. Trigger is null!");
        return;
    }
    // An empty element reports a collection change; otherwise the element named by its UUID is
    // reported. Both are marked as a POST from a client.
    if (element.empty()) {
        trigger->changedResourceCollection(Zuno::Command::HttpRequest::TYPE_POST, service, resource, data,
                                           Zuno::Service::ChangeOrigin::CLIENT);
    } else {
        trigger->changedElement(Zuno::Command::HttpRequest::TYPE_POST, service, resource, element, data,
                                Zuno::Service::ChangeOrigin::CLIENT);
    }
}

Zuno::Mapping::OperationResult::Enum ZunoOutputModuleImpl::handleDeleteXObjectRequested(
    const std::string& service, const std::string& resource, const Zuno::Data::XObjectBase&) {
    TQ_LOG_WARN(*this) << "Received client-side XObject deletion request for: " << service << "/" << resource
                       << ". Not allowed by schema!";
    // Clients may not delete, so every such request is refused.
    return Zuno::Mapping::OperationResult::ErrorOnUpdate;
}

void ZunoOutputModuleImpl::handleDeleteXObjectSuccessful(const std::string& service, const std::string& resource,
                                                         const Zuno::Data::XObjectBase&) {
    TQ_LOG_WARN(*this) << "Received client-side XObject deletion notification for: " << service << "/" << resource
                       << ". Not allowed by schema!";
}

Zuno::Mapping::OperationResult::Enum ZunoOutputModuleImpl::handleDeleteAttributesRequested(
    const std::string& service, const std::string& resource, const Zuno::Data::XObjectBase&,
    const std::vector<std::string>&) {
    TQ_LOG_WARN(*this) << "Received client-side XObjectAttribute deletion request for: " << service << "/" << resource
                       << ". Not allowed by schema!";
    return Zuno::Mapping::OperationResult::ErrorOnUpdate;
}

void ZunoOutputModuleImpl::handleDeleteAttributesSuccessful(const std::string& service, const std::string& resource,
                                                            const Zuno::Data::XObjectBase&,
                                                            const std::vector<std::string>&) {
    TQ_LOG_WARN(*this) << "Received client-side XObjectAttribute deletion notification for: " << service << "/"
                       << resource << ". Not allowed by schema!";
}

// ---- Core thread: copy and queue ---------------------------------------------------------

tq::TransactionId ZunoOutputModuleImpl::enqueueStamped(tq::TransactionId id, MessagePtr message) {
    // The core's transaction id replaces whatever the message had, and enqueue's result is passed
    // back.
    message->setTransactionId(id);
    return enqueue(std::move(message));
}

tq::TransactionId ZunoOutputModuleImpl::notificationCreated(tq::TransactionId id,
                                                            std::shared_ptr<Notification> notification,
                                                            std::shared_ptr<VehicleStatusNotificationElement> element) {
    // Copies are made here on the core thread, so the module thread works only on views.
    // notification must not be null; element may be.
    return enqueueStamped(id, std::make_unique<NotificationEvent>(
                                  copyNotificationObject(*notification),
                                  element ? copyVehicleStatusNotificationElementObject(*element) : nullptr));
}

tq::TransactionId ZunoOutputModuleImpl::notificationUpdated(tq::TransactionId id,
                                                            std::shared_ptr<Notification> notification) {
    return enqueueStamped(id, std::make_unique<NotificationEvent>(copyNotificationObject(*notification),
                                                                  MessageTypeOutput::NOTIFICATION_UPDATED));
}

tq::TransactionId ZunoOutputModuleImpl::notificationDeleted(tq::TransactionId id, std::string notificationUuid,
                                                            std::shared_ptr<VehicleStatusNotificationElement> element) {
    return enqueueStamped(
        id, std::make_unique<NotificationEvent>(
                std::move(notificationUuid), element ? copyVehicleStatusNotificationElementObject(*element) : nullptr));
}

tq::TransactionId ZunoOutputModuleImpl::parameterCreated(tq::TransactionId id,
                                                         const std::shared_ptr<Parameter>& parameter) {
    return enqueueStamped(
        id, std::make_unique<ParameterEvent>(copyParameterObject(*parameter), MessageTypeOutput::PARAMETER_CREATED));
}

tq::TransactionId ZunoOutputModuleImpl::parameterDeleted(tq::TransactionId id, const std::string& parameterUuid) {
    return enqueueStamped(id, std::make_unique<ParameterEvent>(parameterUuid));
}

tq::TransactionId ZunoOutputModuleImpl::parameterUpdated(tq::TransactionId id,
                                                         const std::shared_ptr<Parameter>& parameter) {
    return enqueueStamped(
        id, std::make_unique<ParameterEvent>(copyParameterObject(*parameter), MessageTypeOutput::PARAMETER_UPDATED));
}

tq::TransactionId ZunoOutputModuleImpl::channelCreated(tq::TransactionId id, std::shared_ptr<Channel> channel) {
    return enqueueStamped(
        id, std::make_unique<ChannelEvent>(copyChannelObject(*channel), MessageTypeOutput::CHANNEL_CREATED));
}

tq::TransactionId ZunoOutputModuleImpl::channelUpdated(tq::TransactionId id, std::shared_ptr<Channel> channel) {
    return enqueueStamped(
        id, std::make_unique<ChannelEvent>(copyChannelObject(*channel), MessageTypeOutput::CHANNEL_UPDATED));
}

tq::TransactionId ZunoOutputModuleImpl::channelDeleted(tq::TransactionId id, const std::string& channelUuid) {
    return enqueueStamped(id, std::make_unique<ChannelEvent>(channelUuid));
}

tq::TransactionId ZunoOutputModuleImpl::channelTypeCreated(tq::TransactionId id,
                                                           std::shared_ptr<ChannelType> channelType) {
    return enqueueStamped(id, std::make_unique<ChannelTypeEvent>(copyChanneltypeObject(*channelType),
                                                                 MessageTypeOutput::CHANNELTYPE_CREATED));
}

// Nothing is queued; the id comes back unchanged.
tq::TransactionId ZunoOutputModuleImpl::channelTypeDeleted(tq::TransactionId id, const std::string&) {
    return id;
}

tq::TransactionId ZunoOutputModuleImpl::activeNotificationChanged(tq::TransactionId id,
                                                                  std::vector<std::shared_ptr<Channel>> channels) {
    ChannelEvent::ChannelList views;
    views.reserve(channels.size());
    for (const auto& channel : channels) {
        // Every channel is dereferenced, so null entries must not be passed in.
        views.push_back(copyChannelObject(*channel));
    }
    return enqueueStamped(id, std::make_unique<ChannelEvent>(std::move(views)));
}

tq::TransactionId ZunoOutputModuleImpl::vehicleStatusNotificationElementCreated(
    tq::TransactionId id, std::shared_ptr<VehicleStatusNotificationElement> element) {
    return enqueueStamped(id,
                          std::make_unique<NotificationEvent>(copyVehicleStatusNotificationElementObject(*element)));
}

tq::TransactionId ZunoOutputModuleImpl::provideService(tq::TransactionId id) {
    // Queued only so that its transaction id passes through the queue in order with the others.
    return enqueueStamped(id,
                          std::make_unique<tq::Message<MessageTypeOutput>>(MessageTypeOutput::PROVIDE_ZUNO_SERVICE));
}

// ---- Copies ------------------------------------------------------------------------------

std::shared_ptr<NotificationOutputObject> ZunoOutputModuleImpl::copyNotificationObject(
    const Notification& notification) const {
    using Necessity = NotificationOutputObject::ConfirmationNecessity;
    auto view = std::make_shared<NotificationOutputObject>();
    view->setName(notification.getName());
    view->setUuid(notification.getUuid());
    view->setUri(notification.getUri());
    view->setConfirmedByUser(notification.wasConfirmedByUser());
    view->setNotificationId(notification.getId());
    view->setPriority(notification.getPriority());
    view->setShowAt(notification.getShowAt());
    view->setIsVehicleStatusNotification(notification.isVehicleStatus());
    view->setClassifications(notification.getClassifications());
    view->setChannelTypes(notification.getChannelTypes());
    view->setMasterChannelType(notification.getMasterChannelType());
    view->setGroup(notification.getGroup());

    std::vector<std::shared_ptr<ParameterOutputObject>> parameters;
    parameters.reserve(notification.getParameters().size());
    // Null parameters are left out of the view.
    for (const auto& parameter : notification.getParameters()) {
        if (parameter) {
            parameters.push_back(copyParameterObject(*parameter));
        }
    }
    view->setParameters(std::move(parameters));

    switch (notification.getUserConfirmationRequired()) {
        case Notification::ConfirmationNecessity::REQUIRED:
            view->setUserConfirmationRequired(Necessity::REQUIRED);
            break;
        case Notification::ConfirmationNecessity::NOT_REQUIRED:
            view->setUserConfirmationRequired(Necessity::NOT_REQUIRED);
            break;
        case Notification::ConfirmationNecessity::OPTIONAL:
            view->setUserConfirmationRequired(Necessity::OPTIONAL);
            break;
        default:
            // An unknown necessity leaves the view's default in place and is only logged.
            TQ_LOG_WARN(*this) << "No confirmation necessity set for notification=" << HexId{notification.getId()};
            break;
    }
    const auto state = static_cast<std::uint32_t>(notification.getPresentationState());
    // The state is carried over by its number, so both enums must keep equal numbers up to
    // POSTPONED. A larger value leaves the view's default and is logged.
    if (state <= static_cast<std::uint32_t>(Notification::PresentationState::POSTPONED)) {
        view->setPresentationState(static_cast<NotificationOutputObject::PresentationState>(state));
    } else {
        TQ_LOG_WARN(*this) << "No presentation state set for notification=" << HexId{notification.getId()};
    }
    return view;
}

std::shared_ptr<ChannelOutputObject> ZunoOutputModuleImpl::copyChannelObject(const Channel& channel) const {
    auto view = std::make_shared<ChannelOutputObject>();
    view->setName(channel.getName());
    view->setUuid(channel.getUuid());
    view->setUri(channel.getUri());
    view->setActive(channel.isActive());
    view->setBusyPrio(channel.getBusyPrio());
    if (const auto shown = channel.getActiveNotification()) {
        // The shown notification is copied in full, parameters included.
        view->setActiveNotification(copyNotificationObject(*shown));
    }
    if (!channel.getChannelTypeUuid().empty()) {
        // The type view is shared with channelTypes_, not copied. A UUID with no match leaves the
        // channel without a type, and processActiveNotificationChanged then starts nothing for it.
        qev::MutexLock lock(channelTypesMutex_);
        for (const auto& channelType : channelTypes_) {
            if (channelType->getUuid() == channel.getChannelTypeUuid()) {
                view->setChannelType(channelType);
                break;
            }
        }
    }
    return view;
}

std::shared_ptr<Channel> ZunoOutputModuleImpl::copyChannelObject(const ChannelOutputObject& view) const {
    // Only the name, UUID, active flag, busy prio and type UUID go back to the core.
    auto channel = std::make_shared<Channel>();
    channel->setName(view.getName());
    channel->setUuid(view.getUuid());
    channel->setActive(view.isActive());
    channel->setBusyPrio(view.getBusyPrio());
    if (const auto channelType = view.getChannelType()) {
        channel->setChannelTypeUuid(channelType->getUuid());
    }
    return channel;
}

std::shared_ptr<Notification> ZunoOutputModuleImpl::copyNotificationObject(const NotificationOutputObject& view) const {
    // Only the name, UUID and confirmed flag are carried over.
    auto notification = std::make_shared<Notification>();
    notification->setName(view.getName());
    notification->setUuid(view.getUuid());
    notification->setConfirmedByUser(view.isConfirmedByUser());
    return notification;
}

std::shared_ptr<ChanneltypeOutputObject> ZunoOutputModuleImpl::copyChanneltypeObject(
    const ChannelType& channelType) const {
    return std::make_shared<ChanneltypeOutputObject>(channelType.getUuid(), channelType.getName(),
                                                     channelType.getUri());
}

std::shared_ptr<ParameterOutputObject> ZunoOutputModuleImpl::copyParameterObject(const Parameter& parameter) const {
    auto view = std::make_shared<ParameterOutputObject>();
    view->setName(parameter.name);
    view->setUuid(parameter.id);
    view->setUri(PARAMETER_URI + parameter.id);
    view->notificationId = parameter.notificationId;
    view->position = parameter.position;
    view->distanceValue = parameter.distanceValue;
    view->timeValue = parameter.timeValue;
    view->temperatureValue = parameter.temperatureValue;
    view->speedValue = parameter.speedValue;
    view->textValue = parameter.textValue;
    view->numberValue = parameter.numberValue;

    // A present code becomes its text; one outside its table leaves the unit absent.
    const auto unitText = [this, &parameter](const auto& unit, std::optional<std::string>& text, const char* invalid) {
        if (!unit) {
            return;
        }
        // A null text leaves the member unset, and the parameter's name is logged.
        if (const char* known = Parameter::getUnitText(*unit)) {
            text = known;
        } else {
            TQ_LOG_ERROR(*this) << invalid << parameter.name;
        }
    };
    unitText(parameter.distanceUnit, view->distanceUnit, "Invalid distance unit set for parameter output object=");
    unitText(parameter.timeUnit, view->timeUnit, "Invalid time unit set for parameter output object=");
    unitText(parameter.temperatureUnit, view->temperatureUnit,
             "Invalid temperature unit set for parameter output object=");
    unitText(parameter.speedUnit, view->speedUnit, "Invalid speed unit set for parameter output object=");
    return view;
}

std::shared_ptr<VehicleStatusNotificationOutputObject> ZunoOutputModuleImpl::copyVehicleStatusNotificationElementObject(
    const VehicleStatusNotificationElement& element) const {
    auto view =
        std::make_shared<VehicleStatusNotificationOutputObject>(element.getUuid(), element.getName(), element.getUri());
    const auto listed = element.getVehicleStatusNotifications();
    // Each listed notification becomes a stub with only its name, UUID and uri;
    // updateVehicleStatusElement adds the database ids later.
    auto list = std::make_shared<VehicleStatusNotificationOutputObject::NotificationList>();
    list->reserve(listed->size());
    for (const auto& notification : *listed) {
        auto entry = std::make_shared<NotificationOutputObject>();
        entry->setName(notification->getName());
        entry->setUuid(notification->getUuid());
        entry->setUri(notification->getUri());
        list->push_back(std::move(entry));
    }
    view->setVehicleStatusNotifications(std::move(list));
    return view;
}

std::shared_ptr<ZunoOutputModuleInterface> createZunoOutputModule() {
    // Created through make_shared, as the shared_from_this in getObjectOutputMessageInterface
    // requires.
    return std::make_shared<ZunoOutputModuleImpl>();
}

}  // namespace qev
