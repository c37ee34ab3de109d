#pragma once

#include "OutputModule/ResourceOutputObject.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qev {

/// The web-interface view of one parameter: a plain record written directly. Units are held
/// as their texts ("km", "H24", "C", "kmPerHour", …); an absent value or unit stays absent.
class ParameterOutputObject : public ResourceOutputObject {
public:
    std::uint32_t notificationId = 0;
    std::uint32_t position = 0;
    std::optional<std::uint32_t> distanceValue;
    std::optional<std::string> distanceUnit;
    std::optional<std::string> timeValue;
    std::optional<std::string> timeUnit;
    std::optional<float> temperatureValue;
    std::optional<std::string> temperatureUnit;
    std::optional<float> speedValue;
    std::optional<std::string> speedUnit;
    std::optional<std::string> textValue;
    std::optional<float> numberValue;
};

}  // namespace qev
