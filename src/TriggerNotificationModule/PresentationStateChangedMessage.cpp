#include "TriggerNotificationModule/PresentationStateChangedMessage.h"

#include "TriggerNotificationModule/HexText.h"

namespace qev {

namespace {

const char* stateName(PresentationStateAndConfirmation state) {
    static constexpr const char* names[] = {"presentation_initialized",
                                            "presentation_started",
                                            "reached_minimal_presentation_duration",
                                            "reached_reduced_presentation_duration",
                                            "reached_normal_presentation_duration",
                                            "presentation_finished",
                                            "presentation_postponed",
                                            "confirmed"};
    const auto index = static_cast<std::size_t>(state);
    return index < std::size(names) ? names[index] : nullptr;
}

}  // namespace

void PresentationStateChangedMessage::print(tq::log::LogStream& stream) const {
    printHead(stream);
    stream << " notificationId=0x" << hexText(notificationId_) << " state=";
    if (const char* name = stateName(state_)) {
        stream << name;
    } else {
        stream << static_cast<unsigned>(state_);
    }
    stream << ")";
}

}  // namespace qev
