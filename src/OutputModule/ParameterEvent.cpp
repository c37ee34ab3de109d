/*
 * Formats parameter events for the log. A created or updated event carries a parameter view. It
 * prints the fixed fields, then only those optional values and units that are set, always in the
 * same order. A deletion carries just the uuid, and print picks between the two forms by message
 * type.
 */
#include "OutputModule/ParameterEvent.h"

namespace qev {

namespace {

template <typename T>
void printOptional(tq::log::LogStream& stream, const char* key, const std::optional<T>& value) {
    // An absent value writes neither key nor value. A view with only a speed set adds just "
    // speedValue=… speedUnit=…".
    if (value) {
        stream << key << *value;
    }
}

// "(notificationId=… id=… name=… position=…", the present values in their fixed order, ")".
void printParameter(tq::log::LogStream& stream, const ParameterOutputObject& view) {
    // notificationId and position are always written, with 0 when never set.
    stream << "(notificationId=" << view.notificationId << " id=" << view.getUuid() << " name=" << view.getName()
           << " position=" << view.position;
    printOptional(stream, " distanceValue=", view.distanceValue);
    printOptional(stream, " distanceUnit=", view.distanceUnit);
    printOptional(stream, " timeValue=", view.timeValue);
    printOptional(stream, " timeUnit=", view.timeUnit);
    printOptional(stream, " temperatureValue=", view.temperatureValue);
    printOptional(stream, " temperatureUnit=", view.temperatureUnit);
    printOptional(stream, " speedValue=", view.speedValue);
    printOptional(stream, " speedUnit=", view.speedUnit);
    printOptional(stream, " textValue=", view.textValue);
    printOptional(stream, " numberValue=", view.numberValue);
    stream << ")";
}

}  // namespace

ParameterEvent::ParameterEvent(std::shared_ptr<ParameterOutputObject> parameter, MessageTypeOutput type)
    : tq::Message<MessageTypeOutput>(type), parameter_(std::move(parameter)) {}

ParameterEvent::ParameterEvent(std::string parameterUuid)
    : tq::Message<MessageTypeOutput>(MessageTypeOutput::PARAMETER_DELETED), parameterUuid_(std::move(parameterUuid)) {}

void ParameterEvent::print(tq::log::LogStream& stream) const {
    printHead(stream);
    // The type is checked first because a deletion event holds no view; reading the pointer
    // instead would print it as null.
    if (getMessageType() == MessageTypeOutput::PARAMETER_DELETED) {
        stream << " uuid=" << parameterUuid_;
    } else if (parameter_) {
        stream << " parameter=";
        printParameter(stream, *parameter_);
    } else {
        // A created or updated event built with an empty pointer still prints, marked as null.
        stream << " parameter=null";
    }
    stream << ")";
}

}  // namespace qev
