#pragma once

#include "CoreModule/Parameter.h"
#include "CoreModule/PresentationState.h"
#include "CoreModule/Resource.h"

#include <tq/log/LogStream.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qev {

/// The record of one driver notification: identity, the definition the catalogue fills in,
/// the parameters of its text and the run-time state the arbitration keeps in it.
///
/// A plain data holder: setters store any value unchecked (judging them is the users'
/// task) and nothing is locked. The records the core holds are created and changed only on
/// the core thread; copies share their Parameter objects with their source.
class Notification : public Resource {
public:
    static constexpr std::uint32_t INVALID_ID = 0xFFFFFFFFu;
    static constexpr std::int32_t NO_GROUP = -1;
    /// A show time of this value starts no timer for its phase.
    static constexpr std::uint32_t NO_SHOWTIME_TIMER = 255;

    enum class DisplacementBehaviour : std::uint32_t {
        IMMEDIATELY = 1,
        AFTER_MINIMAL_SHOWTIME = 2,
        AFTER_SHORTENED_SHOWTIME = 3,
        UNDEFINED = 4,
    };
    enum class ConfirmationNecessity : std::uint32_t { REQUIRED = 0, NOT_REQUIRED = 1, OPTIONAL = 2 };
    enum class ConfirmationPossibility : std::uint32_t { NOT_POSSIBLE = 0, POSSIBLE = 1 };
    /// What happens to a notification displaced after its shortened show time.
    enum class RepeatStrategy : std::uint32_t { NO_REPEAT = 0, TO_READY_LIST = 1, TO_REPEAT_BUCKET = 2 };
    enum class ShowState : std::uint32_t {
        READY = 0,
        SHOWN = 1,
        MINIMAL_SHOWTIME_REACHED = 2,
        SHORTENED_SHOWTIME_REACHED = 3,
        DEACTIVATED = 4,
    };
    using PresentationState = qev::PresentationState;

    /// A reset record with a fresh uuid.
    Notification();
    /// Copies every member, the uuid included; the parameters are shared, not copied.
    Notification(const Notification& other) = default;
    Notification& operator=(const Notification& other) = default;
    ~Notification() override = default;

    /// Every member back to its initial value, with a newly generated uuid; drops this
    /// record's shares of its parameters.
    void reset();

    bool operator==(const std::string& uuid) const { return uuid_ == uuid; }
    bool operator==(std::uint32_t id) const { return f_.id == id; }

    /// "/Veldran/notifications/" followed by the uuid.
    std::string getUri() const;

    const std::string& getUuid() const { return uuid_; }
    void setUuid(const std::string& uuid) { uuid_ = uuid; }
    const std::string& getName() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    std::uint32_t getId() const { return f_.id; }
    void setId(std::uint32_t id) { f_.id = id; }
    std::uint32_t getPriority() const { return f_.priority; }
    void setPriority(std::uint32_t priority) { f_.priority = priority; }
    DisplacementBehaviour getDisplacementBehaviour() const { return f_.displacementBehaviour; }
    void setDisplacementBehaviour(DisplacementBehaviour behaviour) { f_.displacementBehaviour = behaviour; }
    std::uint32_t getMinimalShowtime() const { return f_.minimalShowtime; }
    void setMinimalShowtime(std::uint32_t seconds) { f_.minimalShowtime = seconds; }
    std::uint32_t getShortenedShowtime() const { return f_.shortenedShowtime; }
    void setShortenedShowtime(std::uint32_t seconds) { f_.shortenedShowtime = seconds; }
    std::uint32_t getNormalShowtime() const { return f_.normalShowtime; }
    void setNormalShowtime(std::uint32_t seconds) { f_.normalShowtime = seconds; }
    ConfirmationPossibility getConfirmationPossibility() const { return f_.confirmationPossibility; }
    void setConfirmationPossibility(ConfirmationPossibility possibility) { f_.confirmationPossibility = possibility; }
    RepeatStrategy getRepeatStrategy() const { return f_.repeatStrategy; }
    void setRepeatStrategy(RepeatStrategy strategy) { f_.repeatStrategy = strategy; }

    /// The record's own list; callers may change it in place.
    std::vector<std::string>& getChannelTypes() { return f_.channelTypes; }
    const std::vector<std::string>& getChannelTypes() const { return f_.channelTypes; }
    void setChannelTypes(std::vector<std::string> channelTypes) { f_.channelTypes = std::move(channelTypes); }
    void addChannelType(const std::string& channelType) { f_.channelTypes.push_back(channelType); }

    bool isVehicleStatus() const { return f_.isVehicleStatus; }
    void setIsVehicleStatus(bool value) { f_.isVehicleStatus = value; }
    bool isRetriggerNotification() const { return f_.isRetriggerNotification; }
    void setIsRetriggerNotification(bool value) { f_.isRetriggerNotification = value; }
    /// Number of the retrigger wait in progress; an expiry carrying another number is stale.
    std::uint8_t getRetriggerRequestId() const { return f_.retriggerRequestId; }
    void setRetriggerRequestId(std::uint8_t id) { f_.retriggerRequestId = id; }
    bool waitsForRetriggering() const { return f_.waitsForRetriggering; }
    void setWaitsForRetriggering(bool value) { f_.waitsForRetriggering = value; }
    bool wasConfirmedByUser() const { return f_.confirmedByUser; }
    void setConfirmedByUser(bool value) { f_.confirmedByUser = value; }
    bool wasInRepeatBucket() const { return f_.wasInRepeatBucket; }
    void setWasInRepeatBucket(bool value) { f_.wasInRepeatBucket = value; }
    ConfirmationNecessity getUserConfirmationRequired() const { return f_.userConfirmationRequired; }
    void setUserConfirmationRequired(ConfirmationNecessity necessity) { f_.userConfirmationRequired = necessity; }
    bool isValid() const { return f_.isValid; }
    void setIsValid(bool value) { f_.isValid = value; }

    std::vector<std::string>& getClassifications() { return f_.classifications; }
    const std::vector<std::string>& getClassifications() const { return f_.classifications; }
    void setClassifications(std::vector<std::string> classifications) { f_.classifications = std::move(classifications); }
    void addClassification(const std::string& classification) { f_.classifications.push_back(classification); }

    /// Shared with the arbitration state's parameter table.
    std::vector<std::shared_ptr<Parameter>>& getParameters() { return f_.parameters; }
    const std::vector<std::shared_ptr<Parameter>>& getParameters() const { return f_.parameters; }
    void setParameters(std::vector<std::shared_ptr<Parameter>> parameters) { f_.parameters = std::move(parameters); }

    ShowState getShowState() const { return f_.showState; }
    void setShowState(ShowState state) { f_.showState = state; }
    PresentationState getPresentationState() const { return f_.presentationState; }
    void setPresentationState(PresentationState state) { f_.presentationState = state; }
    /// Milliseconds after activation at which the show-time phases start.
    std::uint64_t getShowAt() const { return f_.showAt; }
    void setShowAt(std::uint64_t milliseconds) { f_.showAt = milliseconds; }
    bool isActiveNotification() const { return f_.isActiveNotification; }
    void setIsActiveNotification(bool value) { f_.isActiveNotification = value; }
    bool isFilteredNotification() const { return f_.isFilteredNotification; }
    void setIsFilteredNotification(bool value) { f_.isFilteredNotification = value; }
    bool isHistoryNotification() const { return f_.isHistoryNotification; }
    void setIsHistoryNotification(bool value) { f_.isHistoryNotification = value; }
    const std::string& getMasterChannelType() const { return f_.masterChannelType; }
    void setMasterChannelType(std::string channelType) { f_.masterChannelType = std::move(channelType); }
    /// -1: no group; two notifications of one group may displace each other.
    std::int32_t getGroup() const { return f_.group; }
    void setGroup(std::int32_t group) { f_.group = group; }

    /// "(uuid=… name=… id=0x<HEX> priority=<dec> isValid=1|0 isVehicleStatus=1|0)".
    void print(tq::log::LogStream& stream) const;

private:
    // One place for the initial values, so that reset cannot miss a member.
    struct Fields {
        std::uint32_t id = INVALID_ID;
        std::uint32_t priority = 0;
        DisplacementBehaviour displacementBehaviour = DisplacementBehaviour::UNDEFINED;
        std::uint32_t minimalShowtime = 0;
        std::uint32_t shortenedShowtime = 0;
        std::uint32_t normalShowtime = 0;
        ConfirmationPossibility confirmationPossibility = ConfirmationPossibility::NOT_POSSIBLE;
        RepeatStrategy repeatStrategy = RepeatStrategy::NO_REPEAT;
        std::vector<std::string> channelTypes;
        bool isVehicleStatus = false;
        bool isRetriggerNotification = false;
        std::uint8_t retriggerRequestId = 0;
        bool waitsForRetriggering = false;
        bool confirmedByUser = false;
        bool wasInRepeatBucket = false;
        ConfirmationNecessity userConfirmationRequired = ConfirmationNecessity::NOT_REQUIRED;
        bool isValid = false;
        std::vector<std::string> classifications;
        std::vector<std::shared_ptr<Parameter>> parameters;
        ShowState showState = ShowState::READY;
        PresentationState presentationState = PresentationState::INITIALIZED;
        std::uint64_t showAt = 0;
        bool isActiveNotification = false;
        bool isFilteredNotification = false;
        bool isHistoryNotification = false;
        std::string masterChannelType;
        std::int32_t group = NO_GROUP;
    };
    Fields f_;
};

inline tq::log::LogStream& operator<<(tq::log::LogStream& stream, const Notification& notification) {
    notification.print(stream);
    return stream;
}

}  // namespace qev
