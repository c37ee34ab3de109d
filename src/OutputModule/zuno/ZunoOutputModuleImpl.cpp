#include "OutputModule/zuno/ZunoOutputModuleImpl.h"

#include "CoreModule/Channel.h"
#include "CoreModule/ChannelType.h"
#include "CoreModule/HexId.h"
#include "CoreModule/Notification.h"
#include "CoreModule/ObjectInputMessageInterface.h"
#include "CoreModule/Parameter.h"
#include "CoreModule/VehicleStatusNotificationElement.h"
#include "OutputModule/ChannelEvent.h"
#include "OutputModule/ChannelTypeEvent.h"
#include "OutputModule/NotificationEvent.h"
#include "OutputModule/ParameterEvent.h"
#include "PersistencyModule/QevConfigurationInterface.h"

#include <tq/Uuid.h>

namespace qev {

namespace {

using tq::log::LogLevel;

constexpr const char* PARAMETER_URI = "/Veldran/parameters/";
constexpr const char* CHANNELTYPE_URI = "/Veldran/channeltypes/";
constexpr std::size_t CHANNEL_TYPE_CAPACITY = 4;
// The service's resources.
constexpr const char* CHANNELS_RESOURCE = "channels";
constexpr const char* CHANNELTYPES_RESOURCE = "channeltypes";
constexpr const char* NOTIFICATIONS_RESOURCE = "notifications";
constexpr const char* PARAMETERS_RESOURCE = "parameters";
constexpr const char* VEHICLE_STATUS_RESOURCE = "vehicleStatusNotifications";

}  // namespace

ZunoOutputModuleImpl::ZunoOutputModuleImpl() {
    channelTypes_.reserve(CHANNEL_TYPE_CAPACITY);
}

ZunoOutputModuleImpl::~ZunoOutputModuleImpl() {
    stopThread();
}

std::weak_ptr<ObjectOutputMessageInterface> ZunoOutputModuleImpl::getObjectOutputMessageInterface() {
    return std::static_pointer_cast<ObjectOutputMessageInterface>(shared_from_this());
}

void ZunoOutputModuleImpl::setObjectInputMessageInterface(std::weak_ptr<ObjectInputMessageInterface> core) {
    core_ = std::move(core);
}

void ZunoOutputModuleImpl::setQevConfiguationInterface(std::weak_ptr<QevConfigurationInterface> configuration) {
    configuration_ = std::move(configuration);
}

std::vector<std::shared_ptr<ChanneltypeOutputObject>> ZunoOutputModuleImpl::getChannelTypes() const {
    std::lock_guard<std::mutex> lock(channelTypesMutex_);
    return channelTypes_;
}

// ---- Life cycle and module thread --------------------------------------------------------

bool ZunoOutputModuleImpl::customStart() {
    createInitialZunoObjects();
    return true;
}

void ZunoOutputModuleImpl::createInitialZunoObjects() {
    const auto configuration = configuration_.lock();
    if (!configuration) {
        return;
    }
    const auto names = configuration->getSupportedChannelTypeNames();
    std::vector<ChannelType> channelTypes;
    channelTypes.reserve(names.size());
    for (const auto& name : names) {
        const auto uuid = tq::UuidGenerator::generateUuid();
        channelTypes.emplace_back(uuid, name);
        auto view = std::make_shared<ChanneltypeOutputObject>(uuid, name, CHANNELTYPE_URI + uuid);
        std::lock_guard<std::mutex> lock(channelTypesMutex_);
        channelTypes_.push_back(std::move(view));
    }
    if (const auto core = core_.lock()) {
        core->createChanneltypes(tq::TransactionId(), std::move(channelTypes));
    }
}

bool ZunoOutputModuleImpl::processMessage(tq::Message<MessageTypeOutput>& message) {
    using Type = MessageTypeOutput;
    // Each message is read by its type; with the service not offered yet, what it carries
    // is not written anywhere.
    switch (message.getMessageType()) {
        case Type::NOTIFICATION_CREATED:
        case Type::CONFIRM_NOTIFICATION:
        case Type::NOTIFICATION_UPDATED: {
            const auto view = static_cast<NotificationEvent&>(message).getNotification();
            notPublished(NOTIFICATIONS_RESOURCE, view ? view->getUuid() : std::string());
            return true;
        }
        case Type::NOTIFICATION_DELETED:
            notPublished(NOTIFICATIONS_RESOURCE, static_cast<NotificationEvent&>(message).getNotificationUuid());
            return true;
        case Type::VEHICLE_STATUS_NOTIFICATION_ELEMENT_CREATED: {
            const auto view = static_cast<NotificationEvent&>(message).getVehicleStatusNotifications();
            notPublished(VEHICLE_STATUS_RESOURCE, view ? view->getUuid() : std::string());
            return true;
        }
        case Type::CHANNELTYPE_CREATED: {
            const auto view = static_cast<ChannelTypeEvent&>(message).getChannelType();
            notPublished(CHANNELTYPES_RESOURCE, view ? view->getUuid() : std::string());
            return true;
        }
        case Type::CREATE_CHANNEL:
        case Type::CHANNEL_CREATED:
        case Type::SET_CHANNEL_IS_ACTIVE:
        case Type::SET_CHANNEL_BUSYPRIO:
        case Type::SET_CHANNEL_IS_ACTIVE_AND_BUSYPRIO:
        case Type::CHANNEL_UPDATED: {
            const auto view = static_cast<ChannelEvent&>(message).getChannel();
            notPublished(CHANNELS_RESOURCE, view ? view->getUuid() : std::string());
            return true;
        }
        case Type::ACTIVE_NOTIFICATION_CHANGED:
            for (const auto& view : static_cast<ChannelEvent&>(message).getChannelsToUpdate()) {
                notPublished(CHANNELS_RESOURCE, view ? view->getUuid() : std::string());
            }
            return true;
        case Type::CHANNEL_DELETED:
            notPublished(CHANNELS_RESOURCE, static_cast<ChannelEvent&>(message).getChannelUuid());
            return true;
        case Type::PARAMETER_CREATED:
        case Type::PARAMETER_UPDATED: {
            const auto view = static_cast<ParameterEvent&>(message).getParameter();
            notPublished(PARAMETERS_RESOURCE, view ? view->getUuid() : std::string());
            return true;
        }
        case Type::PARAMETER_DELETED:
            notPublished(PARAMETERS_RESOURCE, static_cast<ParameterEvent&>(message).getParameterUuid());
            return true;
        case Type::PROVIDE_ZUNO_SERVICE:
            return true;
        default:
            return false;
    }
}

void ZunoOutputModuleImpl::notPublished(const char* resource, const std::string& uuid) const {
    if (LogEnabled(LogLevel::DEBUG)) {
        LogDebug() << "Service not offered, not published: " << resource << " " << uuid;
    }
}

// ---- Core thread: copy and queue ---------------------------------------------------------

tq::TransactionId ZunoOutputModuleImpl::enqueueStamped(tq::TransactionId id, MessagePtr message) {
    message->setTransactionId(id);
    return enqueue(std::move(message));
}

tq::TransactionId ZunoOutputModuleImpl::notificationCreated(tq::TransactionId id,
                                                            std::shared_ptr<Notification> notification,
                                                            std::shared_ptr<VehicleStatusNotificationElement> element) {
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

tq::TransactionId ZunoOutputModuleImpl::channelTypeDeleted(tq::TransactionId id, const std::string&) {
    return id;
}

tq::TransactionId ZunoOutputModuleImpl::activeNotificationChanged(tq::TransactionId id,
                                                                  std::vector<std::shared_ptr<Channel>> channels) {
    ChannelEvent::ChannelList views;
    views.reserve(channels.size());
    for (const auto& channel : channels) {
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
            if (LogEnabled(LogLevel::WARNING)) {
                LogWarn() << "No confirmation necessity set for notification=" << HexId{notification.getId()};
            }
            break;
    }
    const auto state = static_cast<std::uint32_t>(notification.getPresentationState());
    if (state <= static_cast<std::uint32_t>(Notification::PresentationState::POSTPONED)) {
        view->setPresentationState(static_cast<NotificationOutputObject::PresentationState>(state));
    } else if (LogEnabled(LogLevel::WARNING)) {
        LogWarn() << "No presentation state set for notification=" << HexId{notification.getId()};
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
        view->setActiveNotification(copyNotificationObject(*shown));
    }
    if (!channel.getChannelTypeUuid().empty()) {
        std::lock_guard<std::mutex> lock(channelTypesMutex_);
        for (const auto& channelType : channelTypes_) {
            if (channelType->getUuid() == channel.getChannelTypeUuid()) {
                view->setChannelType(channelType);
                break;
            }
        }
    }
    return view;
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
        if (const char* known = Parameter::getUnitText(*unit)) {
            text = known;
        } else if (LogEnabled(LogLevel::ERROR)) {
            LogError() << invalid << parameter.name;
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

}  // namespace qev
