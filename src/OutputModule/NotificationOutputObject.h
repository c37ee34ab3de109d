#pragma once

#include "OutputModule/ParameterOutputObject.h"
#include "OutputModule/ResourceOutputObject.h"

#include "CoreModule/PresentationState.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qev {

// The web service's confirmation necessities, one row each: enumerator, value, the name of the
// constant holding its text, and the text (the value of the "userConfirmationRequired" attribute).
#define QEV_OUTPUT_CONFIRMATION_NECESSITIES(X)                                    \
    X(REQUIRED, 1, CONFIRMATION_REQUIRED_TEXT, "ConfirmationRequired")            \
    X(NOT_REQUIRED, 2, CONFIRMATION_NOT_REQUIRED_TEXT, "ConfirmationNotRequired") \
    X(OPTIONAL, 3, CONFIRMATION_OPTIONAL_TEXT, "ConfirmationOptional")

/// The web-interface view of one notification: what the service publishes of it, with its
/// confirmation necessity and presentation state as the service's texts, and its
/// parameters as views of their own.
class NotificationOutputObject : public ResourceOutputObject {
public:
    /// The service's values; note they differ from the model's (0 required, 1 not, 2 optional).
    enum class ConfirmationNecessity : std::uint32_t { QEV_OUTPUT_CONFIRMATION_NECESSITIES(TQ_TEXT_ENUMERATOR) };
    /// The model's presentation state itself.
    using PresentationState = qev::PresentationState;

    // CONFIRMATION_REQUIRED_TEXT … and PRESENTATION_INITIALIZED_TEXT …, from the two tables.
    QEV_OUTPUT_CONFIRMATION_NECESSITIES(TQ_TEXT_CONSTANT)
    QEV_PRESENTATION_STATES(TQ_TEXT_CONSTANT)

    /// The text of a value; empty for a value outside the enumeration.
    static const char* getConfirmationNecessityText(ConfirmationNecessity necessity);
    static const char* getPresentationStateText(PresentationState state);

    NotificationOutputObject() = default;
    /// Every field but the parameters and their database ids, which stay empty.
    NotificationOutputObject(bool confirmedByUser, std::string uuid, std::string name, std::uint32_t notificationId,
                             std::string uri, std::uint32_t priority, std::uint64_t showAt,
                             ConfirmationNecessity userConfirmationRequired, bool vehicleStatusNotification,
                             std::vector<std::string> classifications, PresentationState presentationState,
                             std::vector<std::string> channelTypes, std::string masterChannelType,
                             std::int32_t group);

    bool isConfirmedByUser() const { return confirmedByUser_; }
    void setConfirmedByUser(bool confirmed) { confirmedByUser_ = confirmed; }
    std::uint32_t getNotificationId() const { return notificationId_; }
    void setNotificationId(std::uint32_t id) { notificationId_ = id; }
    std::uint32_t getPriority() const { return priority_; }
    void setPriority(std::uint32_t priority) { priority_ = priority; }
    std::uint64_t getShowAt() const { return showAt_; }
    void setShowAt(std::uint64_t showAt) { showAt_ = showAt; }
    const std::string& getUserConfirmationRequired() const { return userConfirmationRequired_; }
    void setUserConfirmationRequired(ConfirmationNecessity necessity) {
        userConfirmationRequired_ = getConfirmationNecessityText(necessity);
    }
    bool isVehicleStatusNotification() const { return vehicleStatusNotification_; }
    void setIsVehicleStatusNotification(bool value) { vehicleStatusNotification_ = value; }
    const std::vector<std::string>& getClassifications() const { return classifications_; }
    void setClassifications(std::vector<std::string> classifications) { classifications_ = std::move(classifications); }
    /// The service's text of the presentation state.
    const std::string& getPresentationState() const { return presentationState_; }
    PresentationState getPresentationStateEnum() const { return presentationStateValue_; }
    /// Sets the value and its text together.
    void setPresentationState(PresentationState state) {
        presentationStateValue_ = state;
        presentationState_ = getPresentationStateText(state);
    }
    const std::vector<std::shared_ptr<ParameterOutputObject>>& getParameters() const { return parameters_; }
    void setParameters(std::vector<std::shared_ptr<ParameterOutputObject>> parameters) {
        parameters_ = std::move(parameters);
    }
    const std::vector<std::int64_t>& getParametersDbIds() const { return parametersDbIds_; }
    void setParametersDbIds(std::vector<std::int64_t> ids) { parametersDbIds_ = std::move(ids); }
    const std::vector<std::string>& getChannelTypes() const { return channelTypes_; }
    void setChannelTypes(std::vector<std::string> channelTypes) { channelTypes_ = std::move(channelTypes); }
    const std::string& getMasterChannelType() const { return masterChannelType_; }
    void setMasterChannelType(std::string channelType) { masterChannelType_ = std::move(channelType); }
    /// -1: no group.
    std::int32_t getGroup() const { return group_; }
    void setGroup(std::int32_t group) { group_ = group; }

private:
    bool confirmedByUser_ = false;
    std::uint32_t notificationId_ = 0;
    std::uint32_t priority_ = 0;
    std::uint64_t showAt_ = 0;
    std::string userConfirmationRequired_ = CONFIRMATION_OPTIONAL_TEXT;
    bool vehicleStatusNotification_ = false;
    std::vector<std::string> classifications_;
    std::string presentationState_ = PRESENTATION_INITIALIZED_TEXT;
    PresentationState presentationStateValue_ = PresentationState::INITIALIZED;
    std::vector<std::shared_ptr<ParameterOutputObject>> parameters_;
    std::vector<std::int64_t> parametersDbIds_;
    std::vector<std::string> channelTypes_;
    std::string masterChannelType_;
    std::int32_t group_ = -1;
};

}  // namespace qev
