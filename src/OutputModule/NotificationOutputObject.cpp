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
    setUuid(std::move(uuid));
    setName(std::move(name));
    setUri(std::move(uri));
}

const char* NotificationOutputObject::getConfirmationNecessityText(ConfirmationNecessity necessity) {
    switch (necessity) {
        case ConfirmationNecessity::REQUIRED:
            return CONFIRMATION_REQUIRED_TEXT;
        case ConfirmationNecessity::NOT_REQUIRED:
            return CONFIRMATION_NOT_REQUIRED_TEXT;
        case ConfirmationNecessity::OPTIONAL:
            return CONFIRMATION_OPTIONAL_TEXT;
    }
    return "";
}

const char* NotificationOutputObject::getPresentationStateText(PresentationState state) {
    switch (state) {
        case PresentationState::INITIALIZED:
            return PRESENTATION_INITIALIZED_TEXT;
        case PresentationState::STARTED:
            return PRESENTATION_STARTED_TEXT;
        case PresentationState::MINIMAL_DURATION_REACHED:
            return REACHED_MINIMAL_PRESENTATION_DURATION_TEXT;
        case PresentationState::SHORTENED_DURATION_REACHED:
            return REACHED_SHORTENED_PRESENTATION_DURATION_TEXT;
        case PresentationState::NORMAL_DURATION_REACHED:
            return REACHED_NORMAL_PRESENTATION_DURATION_TEXT;
        case PresentationState::FINISHED:
            return PRESENTATION_FINISHED_TEXT;
        case PresentationState::POSTPONED:
            return PRESENTATION_POSTPONED_TEXT;
    }
    return "";
}

}  // namespace qev
