/*
 * Logs the head, the notification id in hex, and the state by name, using the core's
 * presentation-state names plus "confirmed" for 7.
 */
#include "TriggerNotificationModule/PresentationStateChangedMessage.h"

#include "TriggerNotificationModule/HexText.h"

namespace qev {

namespace {

const char* stateName(PresentationStateAndConfirmation state) {
    // The table reuses the core's presentation-state rows and appends row 7, so every enumerator
    // has a printed name.
    static constexpr tq::EnumRow names[] = {QEV_PRESENTATION_STATES(TQ_TEXT_ROW){7, "confirmed"}};
    return tq::nameFromTable(names, state);
}

}  // namespace

void PresentationStateChangedMessage::print(tq::log::LogStream& stream) const {
    printHead(stream);
    stream << " notificationId=0x" << hexText(notificationId_) << " state=";
    tq::printName(stream, stateName(state_), state_) << ")";
}

}  // namespace qev
