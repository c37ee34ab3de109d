#pragma once

#include <Poco/JSON/Object.h>
#include <Poco/SharedPtr.h>

#include <cstdint>
#include <memory>
#include <string>

namespace tq::log {
class HasLogger;
}

namespace qev {

class ChannelOutputObject;
class ChanneltypeOutputObject;
class NotificationOutputObject;
class ParameterOutputObject;
class VehicleStatusNotificationOutputObject;

/// The JSON forms of the web-interface views as the service "Veldran" stores them, and the views
/// built from what a display client posted. A reference to another element is written as its
/// database id, looked up before the conversion; "id" and "uri" come from the view. Output
/// objects hold their members in ascending key order; numbers carry the machine type the
/// service database converts from (unsigned 32-bit, signed 64-bit, unsigned 64-bit, double).
///
/// A value the service database would refuse does not make the whole element fail: a parameter
/// value outside its attribute's range and a reference that was not found (database id < 0) are
/// left out, each with a warning into the given log.
///
/// Threads: static operations without state, on any thread.
class JSONConverter final {
public:
    using Json = Poco::SharedPtr<Poco::JSON::Object>;

    JSONConverter() = delete;

    static Json convertToJson(const ChanneltypeOutputObject& channelType);
    /// "activeNotification" is null when the view shows none (or it was not found); "channeltype"
    /// is written only for a channel type that was found.
    static Json convertToJson(const ChannelOutputObject& channel, const tq::log::HasLogger& log);
    /// With notification id 0 only "id", "name" and "uri".
    static Json convertToJson(const NotificationOutputObject& notification, const tq::log::HasLogger& log);
    static Json convertToJson(const ParameterOutputObject& parameter, const tq::log::HasLogger& log);
    /// The full form with every other attribute of the element type but "id" and "uri" written as
    /// null: as an update it also takes out of the stored element what the view no longer has.
    static Json convertToReplacingJson(const ParameterOutputObject& parameter, const tq::log::HasLogger& log);
    static Json convertToJson(const VehicleStatusNotificationOutputObject& element, const tq::log::HasLogger& log);

    // Partial forms that update one element in place; "id" and texts only when not empty.
    static Json convertToJson(const std::string& id, const std::string& presentationState, bool confirmedByUser);
    /// A negative id writes the active notification as null.
    static Json convertToJson(const std::string& id, std::int64_t activeNotificationDbId);
    static Json convertToJson(const std::string& id, bool confirmedByUser);
    static Json convertToJson(const std::string& id, const std::string& presentationState);
    /// A text literal would pick the flag's form: pass the state as std::string.
    static Json convertToJson(const std::string& id, const char* presentationState) = delete;

    /// A channel view with the uuid and, from the object (which may be null), "active",
    /// "channeltype" (its URI), "name" and "busyPrio"; other members are ignored. A member that is
    /// null or does not convert throws the JSON library's exception (Poco::InvalidAccessException,
    /// Poco::SyntaxException, Poco::RangeException, …).
    static std::shared_ptr<ChannelOutputObject> convertToChannelObject(const std::string& uuid,
                                                                       const Poco::JSON::Object* object);
    /// A notification view with the uuid and "confirmedByUser"; throws as above.
    static std::shared_ptr<NotificationOutputObject> convertToNotificationObject(const std::string& uuid,
                                                                                 const Poco::JSON::Object* object);

    /// The last path segment of a URI ('/' or '\' separated) without surrounding double quotes;
    /// empty for an empty text or one without separator. std::out_of_range for a text that ends
    /// with a separator.
    static std::string parseUuidFromUri(const std::string& uri);
};

}  // namespace qev
