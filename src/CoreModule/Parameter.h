#pragma once

#include <tq/log/LogStream.h>

#include <cstdint>
#include <optional>
#include <string>

namespace qev {

// Texts of the unit codes, shared by the model and the web-interface output.
inline constexpr const char* UNIT_TEXT_MM = "mm";
inline constexpr const char* UNIT_TEXT_M = "m";
inline constexpr const char* UNIT_TEXT_KM = "km";
inline constexpr const char* UNIT_TEXT_MILES = "miles";
inline constexpr const char* UNIT_TEXT_YARD = "yard";
inline constexpr const char* UNIT_TEXT_H12 = "H12";
inline constexpr const char* UNIT_TEXT_H24 = "H24";
inline constexpr const char* UNIT_TEXT_C = "C";
inline constexpr const char* UNIT_TEXT_F = "F";
inline constexpr const char* UNIT_TEXT_METER_PER_SECOND = "meterPerSecond";
inline constexpr const char* UNIT_TEXT_KM_PER_HOUR = "kmPerHour";
inline constexpr const char* UNIT_TEXT_MILES_PER_HOUR = "milesPerHour";

/// One value that fills a placeholder in the text of a notification. A plain value type:
/// copied by value into messages, compared member by member. An absent optional member is
/// distinct from every value (zero and the empty text included). No lock: a parameter is
/// used by one thread at a time (its maker, then the core thread).
struct Parameter {
    enum class DistanceUnit : std::uint8_t { KM = 0, MILES = 1, M = 2, YARD = 3, MM = 4 };
    enum class TimeUnit : std::uint8_t { H24 = 0, H12 = 1 };
    enum class TemperatureUnit : std::uint8_t { C = 0, F = 1 };
    enum class SpeedUnit : std::uint8_t { KM_PER_HOUR = 0, MILES_PER_HOUR = 1, METER_PER_SECOND = 2 };

    /// The text of a unit code; nullptr for a code outside the enumeration.
    static const char* getUnitText(DistanceUnit unit);
    static const char* getUnitText(TimeUnit unit);
    static const char* getUnitText(TemperatureUnit unit);
    static const char* getUnitText(SpeedUnit unit);

    /// "(notificationId=… id=… name=… position=…", the present optional members, ")".
    void print(tq::log::LogStream& stream) const;

    std::uint32_t notificationId = 0;
    /// Uuid of the parameter element: its identity in the core and its web URI.
    std::string id;
    std::string name;
    std::uint32_t position = 0;
    std::optional<std::uint32_t> distanceValue;
    std::optional<DistanceUnit> distanceUnit;
    std::optional<std::string> timeValue;
    std::optional<TimeUnit> timeUnit;
    std::optional<float> temperatureValue;
    std::optional<TemperatureUnit> temperatureUnit;
    std::optional<float> speedValue;
    std::optional<SpeedUnit> speedUnit;
    std::optional<std::string> textValue;
    std::optional<float> numberValue;
};

/// Every member equal, optional members equal when both absent or both present with equal
/// values; floats compare as numbers (NaN never equal, 0.0 == -0.0).
bool operator==(const Parameter& a, const Parameter& b);
inline bool operator!=(const Parameter& a, const Parameter& b) { return !(a == b); }

inline tq::log::LogStream& operator<<(tq::log::LogStream& stream, const Parameter& parameter) {
    parameter.print(stream);
    return stream;
}

}  // namespace qev
