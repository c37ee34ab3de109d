#include "CoreModule/Parameter.h"

#include "CoreModule/EscapedText.h"

namespace qev {

// Each overload returns the UNIT_TEXT constant of its enumerator.
const char* Parameter::getUnitText(DistanceUnit unit) {
    switch (unit) {
        case DistanceUnit::KM: return UNIT_TEXT_KM;
        case DistanceUnit::MILES: return UNIT_TEXT_MILES;
        case DistanceUnit::M: return UNIT_TEXT_M;
        case DistanceUnit::YARD: return UNIT_TEXT_YARD;
        case DistanceUnit::MM: return UNIT_TEXT_MM;
    }
    // Reached only for a code outside the enumeration. Callers get nullptr instead of a text and
    // must not write it unchecked.
    return nullptr;
}

const char* Parameter::getUnitText(TimeUnit unit) {
    switch (unit) {
        case TimeUnit::H24: return UNIT_TEXT_H24;
        case TimeUnit::H12: return UNIT_TEXT_H12;
    }
    return nullptr;
}

const char* Parameter::getUnitText(TemperatureUnit unit) {
    switch (unit) {
        case TemperatureUnit::C: return UNIT_TEXT_C;
        case TemperatureUnit::F: return UNIT_TEXT_F;
    }
    return nullptr;
}

const char* Parameter::getUnitText(SpeedUnit unit) {
    switch (unit) {
        case SpeedUnit::KM_PER_HOUR: return UNIT_TEXT_KM_PER_HOUR;
        case SpeedUnit::MILES_PER_HOUR: return UNIT_TEXT_MILES_PER_HOUR;
        case SpeedUnit::METER_PER_SECOND: return UNIT_TEXT_METER_PER_SECOND;
    }
    return nullptr;
}

namespace {

// Unit codes are logged as numbers, never as their texts.
template <typename Unit>
void printUnit(tq::log::LogStream& stream, const char* key, const std::optional<Unit>& unit) {
    // An unset unit writes nothing, not even its key. A parameter that has only a speed therefore
    // shows just speedValue and speedUnit among the optional fields.
    if (unit) {
        // The cast to int makes the code print as a number even when the enumeration has a
        // one-byte underlying type, which would otherwise come out as a character.
        stream << key << static_cast<int>(*unit);
    }
}

template <typename Value>
void printValue(tq::log::LogStream& stream, const char* key, const std::optional<Value>& value) {
    // A set value prints with the stream's own formatting for its type. An absent one is skipped
    // together with its key.
    if (value) {
        stream << key << *value;
    }
}

// Only string texts go through EscapedText. The temporary views *text, which outlives the
// statement, as EscapedText requires.
void printText(tq::log::LogStream& stream, const char* key, const std::optional<std::string>& text) {
    if (text) {
        stream << key << EscapedText{*text};
    }
}

}  // namespace

// The head members always print. The optional members follow in a fixed order, each one only when
// it is set.
void Parameter::print(tq::log::LogStream& stream) const {
    // The name and the texts are a client's: escaped, so that they cannot break the line.
    stream << "(notificationId=" << notificationId << " id=" << id << " name=" << EscapedText{name}
           << " position=" << position;
    // The order of these calls is the order in the log line: distance, time, temperature, speed,
    // text, number.
    printValue(stream, " distanceValue=", distanceValue);
    printUnit(stream, " distanceUnit=", distanceUnit);
    // timeValue is a string and is escaped like the name, so a newline inside it prints as "\x0a".
    printText(stream, " timeValue=", timeValue);
    printUnit(stream, " timeUnit=", timeUnit);
    printValue(stream, " temperatureValue=", temperatureValue);
    printUnit(stream, " temperatureUnit=", temperatureUnit);
    printValue(stream, " speedValue=", speedValue);
    printUnit(stream, " speedUnit=", speedUnit);
    printText(stream, " textValue=", textValue);
    printValue(stream, " numberValue=", numberValue);
    // Closes the parenthesis opened by the head.
    stream << ")";
}

// Parameters are equal only when all fourteen members match. A parameter with speedValue set never
// equals one without it, whatever the set value is.
bool operator==(const Parameter& a, const Parameter& b) {
    // std::optional compares presence first, then the values with the values' own ==.
    return a.notificationId == b.notificationId && a.id == b.id && a.name == b.name && a.position == b.position &&
           a.distanceValue == b.distanceValue && a.distanceUnit == b.distanceUnit && a.timeValue == b.timeValue &&
           a.timeUnit == b.timeUnit && a.temperatureValue == b.temperatureValue &&
           a.temperatureUnit == b.temperatureUnit && a.speedValue == b.speedValue && a.speedUnit == b.speedUnit &&
           a.textValue == b.textValue && a.numberValue == b.numberValue;
}

}  // namespace qev
