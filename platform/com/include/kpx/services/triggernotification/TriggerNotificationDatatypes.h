#pragma once

// Data types of the offered TriggerNotification service (service id 0x6059) as its clients
// send and receive them. Every structure member is optional (present or absent), as the
// service's tag-length-value serialisation carries it; this stand-in passes the structures
// in process and does not serialise them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kpx::services::triggernotification::datatypes {

/// The 16 bytes of an element's UUID.
using Key = std::array<std::uint8_t, 16>;

// 32-bit enumerations; the service passes any value through, named or not.
enum class DT_TriggerNotification_parameters_distanceUnit : std::uint32_t { km = 0, miles = 1, m = 2, yard = 3, mm = 4 };
enum class DT_TriggerNotification_parameters_speedUnit : std::uint32_t { kmPerHour = 0, milesPerHour = 1, meterPerSecond = 2 };
enum class DT_TriggerNotification_parameters_temperatureUnit : std::uint32_t { C = 0, F = 1 };
enum class DT_TriggerNotification_parameters_timeUnit : std::uint32_t { H24 = 0, H12 = 1 };
enum class DT_TriggerNotification_notifications_presentationState : std::uint32_t {
    initialized = 0,
    started = 1,
    minimalShowTimeReached = 2,
    shortenedShowTimeReached = 3,
    normalShowTimeReached = 4,
    finished = 5,
    postponed = 6,
};

/// The last argument of every method and the last member of every answer.
struct ExtParams {
    std::optional<std::uint8_t> flags;
    std::optional<std::string> text;
};

struct parametersReference {
    std::optional<std::uint16_t> serviceId;
    std::optional<std::uint16_t> instanceId;
    std::optional<std::uint16_t> resourceId;
    std::optional<Key> key;
};

struct NotificationsElement {
    std::optional<Key> id;
    std::optional<std::uint32_t> internalNotificationId;
    std::optional<std::string> clientId;
    std::optional<bool> isConfirmed;
    std::optional<DT_TriggerNotification_notifications_presentationState> presentationState;
    std::optional<bool> isRejected;
    std::optional<std::vector<parametersReference>> parameter;
    std::optional<std::uint64_t> reservedValue;
    std::optional<std::vector<std::uint8_t>> reservedData;
};

struct ParametersElement {
    std::optional<Key> id;
    std::optional<std::string> name;
    std::optional<std::uint32_t> position;
#define TN_PARAMETER_MEMBER(member, type) std::optional<type> member;
#include <kpx/services/triggernotification/ParameterMembers.def>
};

/// The service produces no Watchdogs element; its members are not used.
struct WatchdogsElement {
    std::optional<Key> id;
    std::optional<std::string> name;
};

struct NotificationsCreate {
    std::optional<std::uint32_t> internalNotificationId;
    std::optional<std::string> clientId;
    std::optional<std::vector<parametersReference>> parameter;
    std::optional<std::uint64_t> reservedValue;
};

/// Every set of a notification element is refused; nothing of it is read.
struct NotificationsSet {};

struct NotificationsUndefine {
    std::optional<bool> internalNotificationId;
    std::optional<bool> clientId;
    std::optional<bool> parameter;
    std::optional<bool> reservedValue;
};

struct ParametersCreate {
    std::optional<std::string> name;
    std::optional<std::uint32_t> position;
#define TN_PARAMETER_MEMBER(member, type) std::optional<type> member;
#include <kpx/services/triggernotification/ParameterMembers.def>
};

struct ParametersSet {
#define TN_PARAMETER_MEMBER(member, type) std::optional<type> member;
#include <kpx/services/triggernotification/ParameterMembers.def>
};

struct ParametersUndefine {
    std::optional<bool> name;
    std::optional<bool> position;
#define TN_PARAMETER_MEMBER(member, type) std::optional<bool> member;
#include <kpx/services/triggernotification/ParameterMembers.def>
};

/// Not read by the service.
struct WatchdogsCreate {};
struct WatchdogsSet {};
struct WatchdogsUndefine {
    std::optional<bool> name;
    std::optional<bool> timeout;
    std::optional<bool> state;
};

// Answers.
struct CreateResponse {
    std::optional<std::uint16_t> status;
    std::optional<Key> key;
};
struct notificationsResponse {
    std::optional<std::vector<NotificationsElement>> elements;
    std::optional<std::uint16_t> status;
};
struct parametersResponse {
    std::optional<std::vector<ParametersElement>> elements;
    std::optional<std::uint16_t> status;
};
struct watchdogsResponse {
    std::optional<std::vector<WatchdogsElement>> elements;
    std::optional<std::uint16_t> status;
};
struct TriggerNotificationResponse {
    std::optional<std::uint16_t> status;
    std::optional<std::vector<NotificationsElement>> notifications;
    std::optional<std::vector<ParametersElement>> parameters;
    std::optional<std::vector<WatchdogsElement>> watchdogs;
};
struct TriggerNotificationSubscriptionResponse {
    std::optional<Key> subscriptionKey;
    std::optional<std::uint16_t> status;
    std::optional<std::uint8_t> eventGroup;
};

// Event payloads.
struct NotificationsEvent {
    std::optional<Key> subscriptionId;
    std::optional<std::uint16_t> status;
    std::optional<std::vector<NotificationsElement>> elements;
};
struct ParametersEvent {
    std::optional<Key> subscriptionId;
    std::optional<std::uint16_t> status;
    std::optional<std::vector<ParametersElement>> elements;
};
/// Never sent.
struct WatchdogsEvent {
    std::optional<Key> subscriptionId;
    std::optional<std::uint16_t> status;
    std::optional<std::vector<WatchdogsElement>> elements;
};

}  // namespace kpx::services::triggernotification::datatypes
