/*
 * Converts the TriggerNotification data types to and from Poco JSON values by compile-time
 * dispatch. Each forEachMember overload is enabled for one structure type and hands every member's
 * JSON name and reference to a visitor, and the last overload takes any class with answer and
 * extParams members. toJson and fromJson branch with if constexpr on the value's type, recurse
 * into vector elements and into structures through forEachMember, and handle optional members.
 * fromJson extends a dotted path as it descends and throws CommandError at the first value that
 * does not fit.
 */
#pragma once

// The JSON form of the TriggerNotification service's data types, as the simulation commands
// read a method's arguments and write its answers and the events' samples:
//   - a structure is an object of its members, named as in the data types; an absent member is
//     left out (and may be left out when read);
//   - a key (the 16 bytes of a UUID) is its 36-character UUID text;
//   - numbers, enumerations (by their number), booleans and texts as themselves; lists as arrays.
// Reading checks kinds and ranges and names what does not fit, as "args.request.parameter[0].key:
// expected a UUID text"; unknown members are refused.
//
// The members of each structure are one table below (the parameter values expand
// ParameterMembers.def); a structure missing from it does not compile.

#include <ara/com/simulation/CommandError.h>
#include <kpx/services/triggernotification/TriggerNotificationDatatypes.h>
#include <kpx/services/triggernotification/TriggerNotificationSkeleton.h>

#include <Poco/Dynamic/Var.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/UUID.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace ara::com::simulation::triggernotification {

namespace dt = kpx::services::triggernotification::datatypes;

// --- the members of each structure ---

#define TN_JSON_STRUCT(Type)                                                                    \
    template <class Value, class F>                                                             \
    std::enable_if_t<std::is_same_v<std::remove_const_t<Value>, Type>> forEachMember(Value& v, \
                                                                                      F&& f)

// Names given here are the JSON keys both ways, and their order is the key order toJson writes.
TN_JSON_STRUCT(dt::ExtParams) {
    f("flags", v.flags);
    f("text", v.text);
}
TN_JSON_STRUCT(dt::parametersReference) {
    f("serviceId", v.serviceId);
    f("instanceId", v.instanceId);
    f("resourceId", v.resourceId);
    f("key", v.key);
}
TN_JSON_STRUCT(dt::NotificationsElement) {
    f("id", v.id);
    f("internalNotificationId", v.internalNotificationId);
    f("clientId", v.clientId);
    f("isConfirmed", v.isConfirmed);
    f("presentationState", v.presentationState);
    f("isRejected", v.isRejected);
    f("parameter", v.parameter);
    f("reservedValue", v.reservedValue);
    f("reservedData", v.reservedData);
}
TN_JSON_STRUCT(dt::ParametersElement) {
    f("id", v.id);
    f("name", v.name);
    f("position", v.position);
// Each inclusion of ParameterMembers.def expands one visitor call per row with this definition;
// redefining it identically before each inclusion is allowed.
#define TN_PARAMETER_MEMBER(member, type) f(#member, v.member);
#include <kpx/services/triggernotification/ParameterMembers.def>
}
TN_JSON_STRUCT(dt::WatchdogsElement) {
    f("id", v.id);
    f("name", v.name);
}
TN_JSON_STRUCT(dt::NotificationsCreate) {
    f("internalNotificationId", v.internalNotificationId);
    f("clientId", v.clientId);
    f("parameter", v.parameter);
    f("reservedValue", v.reservedValue);
}
// No members: written as {}, and read only from an empty object, since any key in it counts as
// unknown.
TN_JSON_STRUCT(dt::NotificationsSet) {}
TN_JSON_STRUCT(dt::NotificationsUndefine) {
    f("internalNotificationId", v.internalNotificationId);
    f("clientId", v.clientId);
    f("parameter", v.parameter);
    f("reservedValue", v.reservedValue);
}
TN_JSON_STRUCT(dt::ParametersCreate) {
    f("name", v.name);
    f("position", v.position);
#define TN_PARAMETER_MEMBER(member, type) f(#member, v.member);
#include <kpx/services/triggernotification/ParameterMembers.def>
}
TN_JSON_STRUCT(dt::ParametersSet) {
#define TN_PARAMETER_MEMBER(member, type) f(#member, v.member);
#include <kpx/services/triggernotification/ParameterMembers.def>
}
TN_JSON_STRUCT(dt::ParametersUndefine) {
    f("name", v.name);
    f("position", v.position);
#define TN_PARAMETER_MEMBER(member, type) f(#member, v.member);
#include <kpx/services/triggernotification/ParameterMembers.def>
}
TN_JSON_STRUCT(dt::WatchdogsCreate) {}
TN_JSON_STRUCT(dt::WatchdogsSet) {}
TN_JSON_STRUCT(dt::WatchdogsUndefine) {
    f("name", v.name);
    f("timeout", v.timeout);
    f("state", v.state);
}
TN_JSON_STRUCT(dt::CreateResponse) {
    f("status", v.status);
    f("key", v.key);
}
TN_JSON_STRUCT(dt::notificationsResponse) {
    f("elements", v.elements);
    f("status", v.status);
}
TN_JSON_STRUCT(dt::parametersResponse) {
    f("elements", v.elements);
    f("status", v.status);
}
TN_JSON_STRUCT(dt::watchdogsResponse) {
    f("elements", v.elements);
    f("status", v.status);
}
TN_JSON_STRUCT(dt::TriggerNotificationResponse) {
    f("status", v.status);
    f("notifications", v.notifications);
    f("parameters", v.parameters);
    f("watchdogs", v.watchdogs);
}
TN_JSON_STRUCT(dt::TriggerNotificationSubscriptionResponse) {
    f("subscriptionKey", v.subscriptionKey);
    f("status", v.status);
    f("eventGroup", v.eventGroup);
}
TN_JSON_STRUCT(dt::NotificationsEvent) {
    f("subscriptionId", v.subscriptionId);
    f("status", v.status);
    f("elements", v.elements);
}
TN_JSON_STRUCT(dt::ParametersEvent) {
    f("subscriptionId", v.subscriptionId);
    f("status", v.status);
    f("elements", v.elements);
}
TN_JSON_STRUCT(dt::WatchdogsEvent) {
    f("subscriptionId", v.subscriptionId);
    f("status", v.status);
    f("elements", v.elements);
}
// The decltype makes this overload viable only for classes with both answer and extParams members,
// such as a method's output.
template <class Value, class F>
auto forEachMember(Value& v, F&& f)
    -> decltype(v.answer, v.extParams, std::enable_if_t<std::is_class_v<std::remove_const_t<Value>>>()) {
    f("answer", v.answer);
    f("extParams", v.extParams);
}

#undef TN_JSON_STRUCT

// --- writing ---

template <class T>
Poco::Dynamic::Var toJson(const T& value);

// Traits that pick the vector and optional branches below.
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

inline std::string keyText(const dt::Key& key) {
    Poco::UUID uuid;
    // copyFrom reads the key's 16 bytes, and toString writes the 36-character hyphenated text.
    uuid.copyFrom(reinterpret_cast<const char*>(key.data()));
    return uuid.toString();
}

template <class T>
Poco::Dynamic::Var toJson(const T& value) {
    // Branch order matters: bool is tested before the integral branch, which it would otherwise
    // fall into and come out as a number.
    if constexpr (std::is_same_v<T, dt::Key>) {
        return keyText(value);
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool>) {
        return value;
    } else if constexpr (std::is_enum_v<T>) {
        // Enumerations and every integer type are widened to uint64 for writing.
        return static_cast<std::uint64_t>(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        return static_cast<double>(value);
    } else if constexpr (std::is_integral_v<T>) {
        return static_cast<std::uint64_t>(value);
    } else if constexpr (IsVector<T>::value) {
        Poco::JSON::Array::Ptr array = new Poco::JSON::Array;
        for (const auto& item : value) {
            array->add(toJson(item));
        }
        return array;
    } else {
        // Any other type is taken as a structure; one without a forEachMember overload does not
        // compile.
        Poco::JSON::Object::Ptr object = new Poco::JSON::Object(Poco::JSON_PRESERVE_KEY_ORDER);
        forEachMember(value, [&](const char* name, const auto& member) {
            using Member = std::decay_t<decltype(member)>;
            // An empty optional leaves the key out rather than writing null.
            if constexpr (IsOptional<Member>::value) {
                if (member) {
                    object->set(name, toJson(*member));
                }
            } else {
                object->set(name, toJson(member));
            }
        });
        return object;
    }
}

// --- reading ---

[[noreturn]] inline void wrongKind(const std::string& path, const char* expected) {
    throw CommandError(path + ": expected " + expected);
}

template <class T>
void fromJson(const Poco::Dynamic::Var& json, T& value, const std::string& path);

template <class T>
T integerFromJson(const Poco::Dynamic::Var& json, const std::string& path) {
    // Booleans are refused explicitly, so true is never read as 1.
    if (json.isBoolean() || !json.isInteger()) {
        wrongKind(path, "an integer");
    }
    // The sign is checked through int64 before the uint64 comparison, and the range is 0 to the
    // maximum of T even for signed T. Example: T = std::uint8_t, 300 or -1 gives "path: out of
    // range 0 to 255".
    const bool negative = json.isSigned() && json.convert<std::int64_t>() < 0;
    if (negative || json.convert<std::uint64_t>() > std::numeric_limits<T>::max()) {
        throw CommandError(path + ": out of range 0 to " + std::to_string(std::numeric_limits<T>::max()));
    }
    return static_cast<T>(json.convert<std::uint64_t>());
}

template <class T>
void fromJson(const Poco::Dynamic::Var& json, T& value, const std::string& path) {
    if constexpr (std::is_same_v<T, dt::Key>) {
        Poco::UUID uuid;
        // The length test admits only the 36-character hyphenated form; tryParse then checks the
        // digits.
        if (!json.isString() || json.extract<std::string>().size() != 36 || !uuid.tryParse(json.extract<std::string>())) {
            wrongKind(path, "a UUID text");
        }
        // copyTo writes the 16 bytes back into the key.
        uuid.copyTo(reinterpret_cast<char*>(value.data()));
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!json.isString()) {
            wrongKind(path, "a text");
        }
        value = json.extract<std::string>();
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!json.isBoolean()) {
            wrongKind(path, "true or false");
        }
        value = json.extract<bool>();
    } else if constexpr (std::is_enum_v<T>) {
        // Read through the underlying type's range, so any number in range is taken even if no
        // enumerator has it.
        value = static_cast<T>(integerFromJson<std::underlying_type_t<T>>(json, path));
    } else if constexpr (std::is_floating_point_v<T>) {
        // Integers are accepted for a floating-point value too.
        if (json.isBoolean() || !json.isNumeric()) {
            wrongKind(path, "a number");
        }
        value = static_cast<T>(json.convert<double>());
    } else if constexpr (std::is_integral_v<T>) {
        value = integerFromJson<T>(json, path);
    } else if constexpr (IsVector<T>::value) {
        // Only a parsed JSON array qualifies.
        if (json.type() != typeid(Poco::JSON::Array::Ptr)) {
            wrongKind(path, "an array");
        }
        const auto array = json.extract<Poco::JSON::Array::Ptr>();
        // Earlier contents are replaced: the vector is sized to the array and each element is read
        // in place, with paths such as args.request.parameter[0].
        value.assign(array->size(), typename T::value_type{});
        for (std::size_t i = 0; i < array->size(); ++i) {
            fromJson(array->get(static_cast<unsigned>(i)), value[i], path + "[" + std::to_string(i) + "]");
        }
    } else {
        if (json.type() != typeid(Poco::JSON::Object::Ptr)) {
            wrongKind(path, "an object");
        }
        const auto object = json.extract<Poco::JSON::Object::Ptr>();
        // known counts the keys that matched a member; when it equals the object's size, no key is
        // unknown and the second scan is skipped.
        std::size_t known = 0;
        forEachMember(value, [&](const char* name, auto& member) {
            if (!object->has(name)) {
                return;
            }
            ++known;
            // emplace() needs every member to be an optional and starts it afresh; a member absent
            // from the object is left untouched.
            fromJson(object->get(name), member.emplace(), path + "." + name);
        });
        if (known != object->size()) {
            // Finds the first key that is no member. Example: an object with two keys, one a
            // member and one "extra", gives known 1 against size 2, and this scan throws "path:
            // unknown member \"extra\"".
            for (const auto& name : object->getNames()) {
                bool member = false;
                forEachMember(value, [&](const char* candidate, auto&) { member = member || name == candidate; });
                if (!member) {
                    throw CommandError(path + ": unknown member \"" + name + "\"");
                }
            }
        }
    }
}

}  // namespace ara::com::simulation::triggernotification
