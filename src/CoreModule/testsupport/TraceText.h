#pragma once

// Texts shared by the recording doubles of the core's interfaces, so that the traces of the
// state's observer and of the core's receivers read alike.

#include "CoreModule/Channel.h"
#include "CoreModule/Notification.h"
#include "CoreModule/VehicleStatusNotificationElement.h"

#include <tq/testing/Printed.h>

#include <memory>
#include <string>
#include <vector>

namespace qev::testing::trace {

/// "0x" and the id in upper-case hexadecimal.
inline std::string label(unsigned int notificationId) {
    return tq::testing::hexId(notificationId, tq::testing::HexDigits::kUpper);
}

/// "<channel> shows <label>" or "<channel> shows none".
inline std::string shows(const Channel& channel) {
    const auto shown = channel.getActiveNotification();
    return channel.getName() + " shows " + (shown ? label(shown->getId()) : std::string("none"));
}

/// "<first> shows …, <second> shows …".
inline std::string shows(const std::vector<std::shared_ptr<Channel>>& channels) {
    std::string text;
    for (const auto& channel : channels) {
        text += (text.empty() ? "" : ", ") + shows(*channel);
    }
    return text;
}

/// The line, followed by " vehicleStatusElement" when the report carries the element.
inline std::string withElement(std::string line, const std::shared_ptr<VehicleStatusNotificationElement>& element) {
    return element ? line + " vehicleStatusElement" : line;
}

/// " show=<n> presentation=<n>" of the notification as it is now.
inline std::string states(const Notification& notification) {
    return " show=" + std::to_string(static_cast<unsigned>(notification.getShowState())) +
           " presentation=" + std::to_string(static_cast<unsigned>(notification.getPresentationState()));
}

/// "<name> lists <count>".
inline std::string listing(const VehicleStatusNotificationElement& element) {
    return element.getName() + " lists " + std::to_string(element.getVehicleStatusNotifications()->size());
}

}  // namespace qev::testing::trace
