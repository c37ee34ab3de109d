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
#include "OutputModule/zuno/JSONConverter.h"
#include "OutputModule/zuno/LogChannel.h"
#include "OutputModule/zuno/QEVZunoServiceBootstrap.h"
#include "OutputModule/zuno/VeldranDefinition.h"
#include "PersistencyModule/QevConfigurationInterface.h"

#include <tq/Uuid.h>

#include <ApplicationServices/ApplicationServices.h>
#include <Logging/CompoundLogChannel.h>
#include <Logging/Log.h>
#include <OEMInterface/OEMDispatcher.h>
#include <TQServiceJSONDataCache.h>

#include <exception>
#include <typeinfo>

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
    tearDownLibraries();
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

bool ZunoOutputModuleImpl::checkRequiredInterfaces() { return logger() && !core_.expired(); }

bool ZunoOutputModuleImpl::customInitialize() {
    Logging::Log::SetLogLevel(Poco::Message::PRIO_INFORMATION, "");
    if (LogEnabled(LogLevel::DEBUG)) {
        LogDebug() << "Initializing Zuno server...";
    }
    logChannel_ = new qevservicezuno::LogChannel(logger());
    // The fan-out channel lives to the end of the process; asking for it again would log.
    fanOut_ = Logging::Log::GetCompoundLogChannel();
    fanOut_->addChannel(Poco::AutoPtr<Poco::Channel>(logChannel_.get(), true));
    // The libraries look the host dispatcher up in the locator (the HTTP servers bind to its
    // adapter events); one registered by somebody else stays.
    dispatcher_ = new OEMInterface::OEMDispatcher();
    if (ApplicationServices::getService<OEMInterface::OEMDispatcher>() != dispatcher_) {
        ApplicationServices::getLocator()->insert(&typeid(OEMInterface::OEMDispatcher), Poco::Any(dispatcher_));
    }
    bootstrap_ = std::make_shared<qevservicezuno::QEVZunoServiceBootstrap>(this);
    dataCache_ = ApplicationServices::getService<Zuno::TQService::TQServiceJSONDataCache>();
    if (LogEnabled(LogLevel::DEBUG)) {
        LogDebug() << "Zuno server initialized";
    }
    return true;
}

bool ZunoOutputModuleImpl::customStart() {
    bool started = false;
    try {
        createInitialZunoObjects();
        if (LogEnabled(LogLevel::DEBUG)) {
            LogDebug() << "Starting Zuno server...";
        }
        started = bootstrap_ && bootstrap_->startup();
    } catch (const std::exception& error) {
        if (LogEnabled(LogLevel::ERROR)) {
            LogError() << "Starting Zuno server: " << error.what();
        }
    }
    if (!started) {
        if (LogEnabled(LogLevel::ERROR)) {
            LogError() << "Starting Zuno server failed!";
        }
        return false;
    }
    if (LogEnabled(LogLevel::DEBUG)) {
        LogDebug() << "Zuno server started";
    }
    return true;
}

bool ZunoOutputModuleImpl::customStop() {
    if (LogEnabled(LogLevel::DEBUG)) {
        LogDebug() << "Shutting down Zuno server...";
    }
    if (bootstrap_ && bootstrap_->shutdown()) {
        if (LogEnabled(LogLevel::DEBUG)) {
            LogDebug() << "Zuno server terminated...";
        }
        return true;
    }
    if (LogEnabled(LogLevel::ERROR)) {
        LogError() << "Terminating Zuno server failed!";
    }
    return false;
}

bool ZunoOutputModuleImpl::customShutdown() {
    tearDownLibraries();
    return true;
}

void ZunoOutputModuleImpl::tearDownLibraries() {
    dataCache_.reset();
    bootstrap_.reset();
    if (logChannel_) {
        fanOut_->removeChannel(Poco::AutoPtr<Poco::Channel>(logChannel_.get(), true));
        logChannel_.reset();
    }
    if (dispatcher_) {
        if (ApplicationServices::getService<OEMInterface::OEMDispatcher>() == dispatcher_) {
            ApplicationServices::getLocator()->erase(&typeid(OEMInterface::OEMDispatcher));
        }
        dispatcher_.reset();
    }
    std::lock_guard<std::mutex> lock(channelTypesMutex_);
    channelTypes_.clear();
}

void ZunoOutputModuleImpl::createInitialZunoObjects() {
    const auto configuration = configuration_.lock();
    if (!configuration) {
        return;
    }
    auto views = getChannelTypes();
    if (views.empty()) {
        for (const auto& name : configuration->getSupportedChannelTypeNames()) {
            const auto uuid = tq::UuidGenerator::generateUuid();
            auto view = std::make_shared<ChanneltypeOutputObject>(uuid, name, CHANNELTYPE_URI + uuid);
            sendCreatedObject(QevResource::CHANNELTYPES, JSONConverter::convertToJson(*view));
            std::lock_guard<std::mutex> lock(channelTypesMutex_);
            channelTypes_.push_back(view);
            views.push_back(std::move(view));
        }
    }
    std::vector<ChannelType> channelTypes;
    channelTypes.reserve(views.size());
    for (const auto& view : views) {
        channelTypes.emplace_back(view->getUuid(), view->getName());
    }
    if (const auto core = core_.lock()) {
        core->createChanneltypes(tq::TransactionId(), std::move(channelTypes));
    }
}

std::string ZunoOutputModuleImpl::getQevResourceName(QevResource resource) const {
    switch (resource) {
        case QevResource::CHANNELS:
            return CHANNELS_RESOURCE;
        case QevResource::CHANNELTYPES:
            return CHANNELTYPES_RESOURCE;
        case QevResource::NOTIFICATIONS:
            return NOTIFICATIONS_RESOURCE;
        case QevResource::PARAMETERS:
            return PARAMETERS_RESOURCE;
        case QevResource::VEHICLE_STATUS:
            return VEHICLE_STATUS_RESOURCE;
    }
    if (LogEnabled(LogLevel::ERROR)) {
        LogError() << "Resource is not existing!";
    }
    return "";
}

void ZunoOutputModuleImpl::sendCreatedObject(QevResource resource,
                                             const Poco::SharedPtr<Poco::JSON::Object>& object) {
    const auto name = getQevResourceName(resource);
    if (!object->has("id")) {
        if (LogEnabled(LogLevel::WARNING)) {
            LogWarn() << "Sending object creation for " << name << " without UUID!";
        }
    } else if (LogEnabled(LogLevel::VERBOSE)) {
        LogVerbose() << "Sending object creation for " << name << " with UUID " << object->getValue<std::string>("id");
    }
    dataCache_->createXObjectByIPC(Zuno::DBData::veldran::SERVICE_NAME, name, object);
}

// ---- Client writes (the service's data thread) -------------------------------------------

Zuno::Mapping::OperationResult::Enum ZunoOutputModuleImpl::handleCreatedXObject(const std::string& service,
                                                                                const std::string& resource,
                                                                                const Zuno::Data::XObjectBase&,
                                                                                Zuno::Mapping::ProcessingData&) {
    if (LogEnabled(LogLevel::WARNING)) {
        LogWarn() << "Client creation in /" << service << "/" << resource << " not handled; refused";
    }
    return Zuno::Mapping::OperationResult::ErrorOnUpdate;
}

Zuno::Mapping::OperationResult::Enum ZunoOutputModuleImpl::handleUpdateXObject(const std::string& service,
                                                                               const std::string& resource,
                                                                               const Zuno::Data::XObjectBase&,
                                                                               Zuno::Mapping::ProcessingData&) {
    if (LogEnabled(LogLevel::WARNING)) {
        LogWarn() << "Client update in /" << service << "/" << resource << " not handled; refused";
    }
    return Zuno::Mapping::OperationResult::ErrorOnUpdate;
}

Zuno::Mapping::OperationResult::Enum ZunoOutputModuleImpl::handleDeleteXObjectRequested(
    const std::string& service, const std::string& resource, const Zuno::Data::XObjectBase&) {
    if (LogEnabled(LogLevel::WARNING)) {
        LogWarn() << "Received client-side XObject deletion request for: " << service << "/" << resource
                  << ". Not allowed by schema!";
    }
    return Zuno::Mapping::OperationResult::ErrorOnUpdate;
}

void ZunoOutputModuleImpl::handleDeleteXObjectSuccessful(const std::string& service, const std::string& resource,
                                                         const Zuno::Data::XObjectBase&) {
    if (LogEnabled(LogLevel::WARNING)) {
        LogWarn() << "Received client-side XObject deletion notification for: " << service << "/" << resource
                  << ". Not allowed by schema!";
    }
}

Zuno::Mapping::OperationResult::Enum ZunoOutputModuleImpl::handleDeleteAttributesRequested(
    const std::string& service, const std::string& resource, const Zuno::Data::XObjectBase&,
    const std::vector<std::string>&) {
    if (LogEnabled(LogLevel::WARNING)) {
        LogWarn() << "Received client-side XObjectAttribute deletion request for: " << service << "/" << resource
                  << ". Not allowed by schema!";
    }
    return Zuno::Mapping::OperationResult::ErrorOnUpdate;
}

void ZunoOutputModuleImpl::handleDeleteAttributesSuccessful(const std::string& service, const std::string& resource,
                                                            const Zuno::Data::XObjectBase&,
                                                            const std::vector<std::string>&) {
    if (LogEnabled(LogLevel::WARNING)) {
        LogWarn() << "Received client-side XObjectAttribute deletion notification for: " << service << "/"
                  << resource << ". Not allowed by schema!";
    }
}

bool ZunoOutputModuleImpl::processMessage(tq::Message<MessageTypeOutput>& message) {
    using Type = MessageTypeOutput;
    // Each message is read by its type; what it carries is not written into the service yet.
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
        LogDebug() << "Not written into the service yet: " << resource << " " << uuid;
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

std::shared_ptr<Channel> ZunoOutputModuleImpl::copyChannelObject(const ChannelOutputObject& view) const {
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
