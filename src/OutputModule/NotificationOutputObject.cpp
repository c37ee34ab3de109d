/*
 * Builds the notification view from the model's values and turns its two enumerations into the
 * service's texts. The constructor stores each text in the string field that the getters return.
 * It keeps the presentation state's enum beside its text, so the setter can update both together.
 * Parameters and their database ids are left empty for later setters.
 */
#include "OutputModule/NotificationOutputObject.h"

namespace qev {

NotificationOutputObject::NotificationOutputObject(bool confirmedByUser, std::string uuid, std::string name,
                                                   std::uint32_t notificationId, std::string uri,
                                                   std::uint32_t priority, std::uint64_t showAt,
                                                   ConfirmationNecessity userConfirmationRequired,
                                                   bool vehicleStatusNotification,
                                                   std::vector<std::string> classifications,
                                                   PresentationState presentationState,
                                                   std::vector<std::string> channelTypes,
                                                   std::string masterChannelType, std::int32_t group)
    : confirmedByUser_(confirmedByUser),
      notificationId_(notificationId),
      priority_(priority),
      showAt_(showAt),
      userConfirmationRequired_(getConfirmationNecessityText(userConfirmationRequired)),
      vehicleStatusNotification_(vehicleStatusNotification),
      classifications_(std::move(classifications)),
      presentationState_(getPresentationStateText(presentationState)),
      presentationStateValue_(presentationState),
      channelTypes_(std::move(channelTypes)),
      masterChannelType_(std::move(masterChannelType)),
      group_(group) {
    // The base fields are set through its setters because its default constructor is the only one
    // that takes part here.
    setUuid(std::move(uuid));
    setName(std::move(name));
    setUri(std::move(uri));
}

const char* NotificationOutputObject::getConfirmationNecessityText(ConfirmationNecessity necessity) {
    static constexpr tq::EnumRow texts[] = {QEV_OUTPUT_CONFIRMATION_NECESSITIES(TQ_TEXT_ROW)};
    // The "" fallback is what a value outside the three rows yields.
    return tq::nameFromTable(texts, necessity, "");
}

const char* NotificationOutputObject::getPresentationStateText(PresentationState state) {
    // A null result falls back to an empty string, because constructing a std::string from a null
    // pointer is not allowed.
    if (const char* text = presentationStateText(state)) {
        return text;
    }
    return "";
}

}  // namespace qev
