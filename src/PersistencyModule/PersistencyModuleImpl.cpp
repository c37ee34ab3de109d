/*
 * Implements the configuration module: initialize fills the fields from compiled-in constants and
 * the trigger mappings, logs them, and then marks the module INITIALIZED. Each interface getter
 * hands out a weak pointer to this same object through shared_from_this. Lookups scan the loaded
 * vectors linearly, and catalogue queries are forwarded to NotificationInitializer.
 */
#include "PersistencyModule/PersistencyModuleImpl.h"

#include "PersistencyModule/NotificationInitializer.h"

#include <algorithm>

namespace qev {

namespace {

constexpr std::uint32_t SERVICE_INITIAL_TIMEOUT_MS = 5000;
constexpr std::uint32_t SERVICE_GENERAL_TIMEOUT_MS = 2000;
constexpr std::uint32_t SERVICE_START_UP_DELAY = 0;
const char* const SUPPORTED_CHANNEL_TYPE_NAMES[] = {"PrimaryDisplay", "SecondaryDisplay", "Audio", "HUD"};

}  // namespace

bool PersistencyModuleImpl::initialize() {
    // Short-circuit: without a logger, loadPersistency is skipped, yet logConfiguration still runs
    // over the unloaded default values and the status stays unchanged.
    const bool loaded = logger() != nullptr && loadPersistency();
    logConfiguration();
    if (!loaded) {
        return false;
    }
    status_ = tq::ModuleStatus::INITIALIZED;
    TQ_LOG_INFO(*this) << "Initialization of persistency module succeeded";
    return true;
}

bool PersistencyModuleImpl::shutdown() {
    // The loaded values are not cleared, so lookups keep answering after shutdown.
    status_ = tq::ModuleStatus::CREATED;
    return true;
}

bool PersistencyModuleImpl::loadPersistency() {
    serviceInitialTimeout_ = SERVICE_INITIAL_TIMEOUT_MS;
    serviceGeneralTimeout_ = SERVICE_GENERAL_TIMEOUT_MS;
    serviceStartUpDelay_ = SERVICE_START_UP_DELAY;
    // Cleared and reassigned rather than appended to, so a second load does not duplicate entries.
    permanentlyDeactivated_.clear();
    supportedChannelTypeNames_.assign(std::begin(SUPPORTED_CHANNEL_TYPE_NAMES), std::end(SUPPORTED_CHANNEL_TYPE_NAMES));
    // The previous mappings are replaced wholesale by the loader's result.
    triggerMappings_ = loadTriggerNotificationMappings();
    return true;
}

void PersistencyModuleImpl::logConfiguration() const {
    using tq::log::LogLevel;
    TQ_LOG_DEBUG(*this) << "Loaded ServiceConfiguration Timing:"
                        << " initialServiceTimeout=" << serviceInitialTimeout_
                        << " generalServiceTimeout=" << serviceGeneralTimeout_
                        << " serviceStartUpDelay=" << serviceStartUpDelay_;
    TQ_LOG_DEBUG(*this) << "Loaded ServiceConfiguration activeServices:";
    TQ_LOG_DEBUG(*this) << "Supported ChannelTypes:";
    for (const auto& name : supportedChannelTypeNames_) {
        TQ_LOG_DEBUG(*this) << "\t" << name;
    }
    TQ_LOG_DEBUG(*this) << "TriggerNotification Mappings:";
    // A copy is sorted so that the stored order, which mapNotificationId searches, stays as
    // loaded.
    auto sorted = triggerMappings_;
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [key, id] : sorted) {
        TQ_LOG_DEBUG(*this) << "\t" << key << " : " << id;
    }
    TQ_LOG_DEBUG(*this) << "Permanently deactivated notifications:";
    for (const auto id : permanentlyDeactivated_) {
        TQ_LOG_DEBUG(*this) << "\t" << id;
    }
}

std::weak_ptr<NotificationCreationInterface> PersistencyModuleImpl::getNotificationCreationInterface() {
    return shared_from_this();
}

std::weak_ptr<ServiceConfigurationInterface> PersistencyModuleImpl::getServiceConfigurationInterface() {
    return shared_from_this();
}

std::weak_ptr<QevConfigurationInterface> PersistencyModuleImpl::getQevNotificationConfigurationInterface() {
    return shared_from_this();
}

std::weak_ptr<NotificationMapInterface> PersistencyModuleImpl::getNotificationMapInterface() {
    return shared_from_this();
}

bool PersistencyModuleImpl::getNotification(unsigned id, Notification& notification) {
    return NotificationInitializer::getNotificationValues(id, notification);
}

std::shared_ptr<std::map<std::string, bool>> PersistencyModuleImpl::getActivatedServices() {
    // A new, empty map on every call; callers cannot share or alter module state through it.
    return std::make_shared<std::map<std::string, bool>>();
}

bool PersistencyModuleImpl::checkIfNotificationIsPermanentlyDeactivated(unsigned id) {
    // A linear scan over the deactivation list; an empty list gives false for every id.
    return std::find(permanentlyDeactivated_.begin(), permanentlyDeactivated_.end(), id) != permanentlyDeactivated_.end();
}

unsigned PersistencyModuleImpl::mapNotificationId(std::string source, unsigned code) {
    // The code is written in decimal after a pipe; source "Nav" with code 12 gives the key
    // "Nav|12". The first mapping with that key, in load order, wins.
    const std::string key = std::move(source) + "|" + std::to_string(code);
    for (const auto& [mappedKey, id] : triggerMappings_) {
        if (mappedKey == key) {
            return id;
        }
    }
    return Notification::INVALID_ID;
}

bool PersistencyModuleImpl::isPartOfTriggerNotification(unsigned id) {
    // Matches on the id side of each mapping, so any number of keys may point to the same id.
    return std::any_of(triggerMappings_.begin(), triggerMappings_.end(),
                       [id](const TriggerNotificationMapping& mapping) { return mapping.second == id; });
}

std::shared_ptr<PersistencyModuleInterface> createPersistencyModule() {
    // A function-local static, so every call returns the same object, created on the first call.
    static PersistencyModuleImpl module;
    // The deleter does nothing, so releasing the last shared pointer never deletes the static
    // object.
    return std::shared_ptr<PersistencyModuleInterface>(&module, [](PersistencyModuleInterface*) {});
}

}  // namespace qev
