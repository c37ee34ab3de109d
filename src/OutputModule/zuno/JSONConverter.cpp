/*
 * Turns the output views into Poco JSON objects for the web-interface service, and turns received
 * objects back into channel and notification views. Every view conversion starts from the same id,
 * name and uri members, each written only when not empty, then adds members of its own. References
 * to other objects are written as database ids. A negative id is written as null for a single
 * reference, and is left out with a warning inside a list. Parameter numbers are checked against
 * the veldran attribute table, and convertToReplacingJson uses that table to null each parameter
 * attribute the view does not set.
 */
#include "OutputModule/zuno/JSONConverter.h"

#include "OutputModule/ChannelOutputObject.h"
#include "OutputModule/ChanneltypeOutputObject.h"
#include "OutputModule/NotificationOutputObject.h"
#include "OutputModule/ParameterOutputObject.h"
#include "OutputModule/VehicleStatusNotificationOutputObject.h"
#include "OutputModule/zuno/VeldranDefinition.h"

#include <tq/log/HasLogger.h>

#include <Poco/Dynamic/Var.h>
#include <Poco/JSON/Array.h>
#include <Poco/Types.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <vector>

namespace qev {

namespace {

using Json = JSONConverter::Json;
using tq::log::LogLevel;

// The element name under which parameter attributes are looked up in the veldran table, both for
// ranges and for the members to null.
constexpr const char* PARAMETER_ELEMENT = "parameterObject";

Json newObject() { return new Poco::JSON::Object(); }

void setIfNotEmpty(Poco::JSON::Object& object, const char* key, const std::string& text) {
    if (!text.empty()) {
        object.set(key, text);
    }
}

/// A reference by database id; null when there is none.
void setReference(Poco::JSON::Object& object, const char* key, std::int64_t dbId) {
    // A negative id writes the key as JSON null instead of leaving it out: -1 gives null, 12 gives
    // 12.
    object.set(key, dbId >= 0 ? Poco::Dynamic::Var(Poco::Int64(dbId)) : Poco::Dynamic::Var());
}

/// "id", "name" and "uri", each when not empty.
template <typename View>
Json identity(const View& view) {
    auto object = newObject();
    setIfNotEmpty(*object, "id", view.getUuid());
    setIfNotEmpty(*object, "name", view.getName());
    setIfNotEmpty(*object, "uri", view.getUri());
    return object;
}

/// The database ids that were found; each one that was not is left out with a warning.
Poco::JSON::Array::Ptr references(const std::vector<std::int64_t>& ids, const char* member,
                                  const std::string& owner, const tq::log::HasLogger& log) {
    Poco::JSON::Array::Ptr array(new Poco::JSON::Array());
    // The warning counts positions from 0 over all ids, so the returned array can be shorter: ids
    // {3, -1, 5} give [3, 5] and a warning about reference 1.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] >= 0) {
            array->add(Poco::Int64(ids[i]));
        } else {
            TQ_LOG_WARN(log) << "Reference " << i << " of " << member << " of " << owner
                             << " not found in the service; left out";
        }
    }
    return array;
}

/// A parameter number is written only inside its attribute's range.
void setNumber(Poco::JSON::Object& object, const char* key, const std::optional<float>& value,
               const ParameterOutputObject& parameter, const tq::log::HasLogger& log) {
    if (!value) {
        return;
    }
    const double number = *value;
    // Without a table row the value is written unchecked; otherwise both bounds are inclusive and
    // parsed from the row's text with strtod, so a minimum "-40" and maximum "85" would keep -3.5
    // and drop 90.
    const auto* row = Zuno::DBData::veldran::findAttribute(PARAMETER_ELEMENT, key);
    const bool inRange = row == nullptr || (number >= std::strtod(row->minimum, nullptr) &&
                                            number <= std::strtod(row->maximum, nullptr));
    if (inRange) {
        object.set(key, number);
    } else {
        TQ_LOG_WARN(log) << "Parameter " << parameter.getUuid() << ": " << key << "=" << number
                         << " outside the range of the service; left out";
    }
}

template <typename T>
void setIfPresent(Poco::JSON::Object& object, const char* key, const std::optional<T>& value) {
    if (value) {
        object.set(key, *value);
    }
}

}  // namespace

Json JSONConverter::convertToJson(const ChanneltypeOutputObject& channelType) { return identity(channelType); }

Json JSONConverter::convertToJson(const ChannelOutputObject& channel, const tq::log::HasLogger& log) {
    auto object = identity(channel);
    object->set("active", channel.isActive());
    // No active notification writes null; one with a negative database id also writes null, with
    // no warning.
    setReference(*object, "activeNotification",
                 channel.getActiveNotification() ? channel.getActiveNotificationDbId() : -1);
    object->set("busyPrio", Poco::UInt32(channel.getBusyPrio()));
    // The channel type is left out when there is none, and left out with a warning when its
    // database id is negative.
    if (channel.getChannelType()) {
        if (channel.getChannelTypeDbId() >= 0) {
            object->set("channeltype", Poco::Int64(channel.getChannelTypeDbId()));
        } else {
            TQ_LOG_WARN(log) << "Channel type " << channel.getChannelType()->getUuid() << " of channel "
                             << channel.getUuid() << " not found in the service; left out";
        }
    }
    return object;
}

Json JSONConverter::convertToJson(const NotificationOutputObject& notification, const tq::log::HasLogger& log) {
    auto object = identity(notification);
    // Notification id 0 yields only the identity members; everything else is written only for a
    // nonzero id.
    if (notification.getNotificationId() == 0) {
        return object;
    }
    object->set("confirmedByUser", notification.isConfirmedByUser());
    object->set("parameter", references(notification.getParametersDbIds(), "parameter", notification.getUuid(), log));
    object->set("notificationId", Poco::UInt32(notification.getNotificationId()));
    object->set("priority", Poco::UInt32(notification.getPriority()));
    object->set("showAt", Poco::UInt64(notification.getShowAt()));
    setIfNotEmpty(*object, "userConfirmationRequired", notification.getUserConfirmationRequired());
    setIfNotEmpty(*object, "presentationState", notification.getPresentationState());
    // classification is always written, as an empty array when there are none.
    Poco::JSON::Array::Ptr classifications(new Poco::JSON::Array());
    for (const auto& classification : notification.getClassifications()) {
        classifications->add(classification);
    }
    object->set("classification", classifications);
    return object;
}

Json JSONConverter::convertToJson(const ParameterOutputObject& parameter, const tq::log::HasLogger& log) {
    auto object = identity(parameter);
    // position is always written; distanceValue is written as an unsigned 32-bit number without
    // the range check the three float values get.
    object->set("position", Poco::UInt32(parameter.position));
    setIfPresent(*object, "distanceUnit", parameter.distanceUnit);
    if (parameter.distanceValue) {
        object->set("distanceValue", Poco::UInt32(*parameter.distanceValue));
    }
    setIfPresent(*object, "timeUnit", parameter.timeUnit);
    setIfPresent(*object, "timeValue", parameter.timeValue);
    setIfPresent(*object, "temperatureUnit", parameter.temperatureUnit);
    setNumber(*object, "temperatureValue", parameter.temperatureValue, parameter, log);
    setIfPresent(*object, "speedUnit", parameter.speedUnit);
    setNumber(*object, "speedValue", parameter.speedValue, parameter, log);
    setIfPresent(*object, "textValue", parameter.textValue);
    setNumber(*object, "numberValue", parameter.numberValue, parameter, log);
    return object;
}

Json JSONConverter::convertToReplacingJson(const ParameterOutputObject& parameter, const tq::log::HasLogger& log) {
    auto object = convertToJson(parameter, log);
    // A null member clears the stored value; the identity stays as it is.
    for (std::size_t i = 0; i < Zuno::DBData::veldran::ATTRIBUTE_COUNT; ++i) {
        const auto& row = Zuno::DBData::veldran::ATTRIBUTES[i];
        const std::string name = row.name;
        if (std::string(row.element) == PARAMETER_ELEMENT && name != "id" && name != "uri" && !object->has(name)) {
            object->set(name, Poco::Dynamic::Var());
        }
    }
    return object;
}

Json JSONConverter::convertToJson(const VehicleStatusNotificationOutputObject& element,
                                  const tq::log::HasLogger& log) {
    auto object = identity(element);
    object->set("vehicleStatusNotifications",
                references(element.getVehicleStatusNotificationsDbIds(), "vehicleStatusNotifications",
                           element.getUuid(), log));
    return object;
}

// These small objects carry only the given members; empty strings are left out, while a boolean or
// reference is always written.
Json JSONConverter::convertToJson(const std::string& id, const std::string& presentationState, bool confirmedByUser) {
    auto object = newObject();
    setIfNotEmpty(*object, "presentationState", presentationState);
    object->set("confirmedByUser", confirmedByUser);
    setIfNotEmpty(*object, "id", id);
    return object;
}

Json JSONConverter::convertToJson(const std::string& id, std::int64_t activeNotificationDbId) {
    auto object = newObject();
    setReference(*object, "activeNotification", activeNotificationDbId);
    setIfNotEmpty(*object, "id", id);
    return object;
}

Json JSONConverter::convertToJson(const std::string& id, bool confirmedByUser) {
    auto object = newObject();
    object->set("confirmedByUser", confirmedByUser);
    setIfNotEmpty(*object, "id", id);
    return object;
}

Json JSONConverter::convertToJson(const std::string& id, const std::string& presentationState) {
    auto object = newObject();
    setIfNotEmpty(*object, "presentationState", presentationState);
    setIfNotEmpty(*object, "id", id);
    return object;
}

// Members are read only when present, and a null object yields a view holding only the uuid; a
// conversion Poco cannot make throws from convert.
std::shared_ptr<ChannelOutputObject> JSONConverter::convertToChannelObject(const std::string& uuid,
                                                                           const Poco::JSON::Object* object) {
    auto channel = std::make_shared<ChannelOutputObject>();
    channel->setUuid(uuid);
    if (object == nullptr) {
        return channel;
    }
    if (object->has("active")) {
        channel->setActive(object->get("active").convert<bool>());
    }
    if (object->has("channeltype")) {
        // channeltype holds a URI: the type view gets the URI's last segment as uuid, an empty
        // name and the URI itself.
        const auto uri = object->get("channeltype").convert<std::string>();
        channel->setChannelType(std::make_shared<ChanneltypeOutputObject>(parseUuidFromUri(uri), "", uri));
    }
    if (object->has("name")) {
        channel->setName(object->get("name").convert<std::string>());
    }
    if (object->has("busyPrio")) {
        channel->setBusyPrio(object->get("busyPrio").convert<Poco::UInt32>());
    }
    return channel;
}

std::shared_ptr<NotificationOutputObject> JSONConverter::convertToNotificationObject(
    const std::string& uuid, const Poco::JSON::Object* object) {
    auto notification = std::make_shared<NotificationOutputObject>();
    notification->setUuid(uuid);
    // Only confirmedByUser is read from the object.
    if (object != nullptr && object->has("confirmedByUser")) {
        notification->setConfirmedByUser(object->get("confirmedByUser").convert<bool>());
    }
    return notification;
}

std::string JSONConverter::parseUuidFromUri(const std::string& uri) {
    // Both slash kinds count as separators; with neither, the result is empty.
    const auto separator = uri.find_last_of("/\\");
    if (separator == std::string::npos) {
        return "";
    }
    std::string segment = uri.substr(separator + 1);
    if (segment.empty()) {
        throw std::out_of_range("URI ends with a separator: " + uri);
    }
    // One quote is stripped from each end: /types/"t1" gives t1, and a segment made of a lone
    // quote gives an empty string.
    if (segment.front() == '"') {
        segment.erase(0, 1);
    }
    if (!segment.empty() && segment.back() == '"') {
        segment.pop_back();
    }
    return segment;
}

}  // namespace qev
