// Cost of one switch-on handled by the arbitration state, with four channel types and 100
// notifications pending (four shown, 96 waiting in the ready list): the notification is
// validated and then removed again, so that every iteration meets the same state.

#include "CoreModule/QevState.h"
#include "CoreModule/QevStateObserverBase.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>

namespace {

using qev::Notification;
using qev::QevState;

// Reports go nowhere: only the state's own work is measured.
class NullObserver : public qev::QevStateObserverBase {
public:
    void notificationCreated(std::shared_ptr<Notification>, std::shared_ptr<qev::VehicleStatusNotificationElement>) override {}
    void notificationDeleted(const std::string&, std::shared_ptr<qev::VehicleStatusNotificationElement>) override {}
    void notificationUpdated(std::shared_ptr<Notification>) override {}
    void parameterCreated(std::shared_ptr<qev::Parameter>) override {}
    void parameterDeleted(const std::string&) override {}
    void parameterUpdated(std::shared_ptr<qev::Parameter>) override {}
    void channelCreated(std::shared_ptr<qev::Channel>) override {}
    void channelDeleted(const std::string&) override {}
    void channelUpdated(std::shared_ptr<qev::Channel>) override {}
    void channelTypeCreated(std::shared_ptr<qev::ChannelType>) override {}
    void channelTypeDeleted(std::shared_ptr<qev::ChannelType>) override {}
    void activeNotificationChanged(std::vector<std::shared_ptr<qev::Channel>>) override {}
    void vehicleStatusNotificationElementCreated(std::shared_ptr<qev::VehicleStatusNotificationElement>) override {}
    void startMinimalShowtimeTimer(unsigned int, unsigned int) override {}
    void startShortenedShowtimeTimer(unsigned int, unsigned int) override {}
    void startNormalShowtimeTimer(unsigned int, unsigned int) override {}
    void startRetriggerTimer(unsigned int, unsigned int, std::uint8_t) override {}
    void stopShowtimeTimers(unsigned int) override {}
    void notifyThatPresentationInitialized(unsigned int) override {}
    void notifyThatPresentationStarted(unsigned int) override {}
    void notifyThatMinimalPresentationShowtimeReached(unsigned int) override {}
    void notifyThatShortenedPresentationShowtimeReached(unsigned int) override {}
    void notifyThatNormalPresentationShowtimeReached(unsigned int) override {}
    void notifyThatNotificationWasConfirmed(unsigned int) override {}
    void notifyThatPresentationFinished(unsigned int) override {}
    void notifyThatPresentationPostponed(unsigned int) override {}
    void notifyThatNotificationIsInvalid(unsigned int) override {}
};

const std::array<std::string, 4> CHANNEL_TYPES = {"PrimaryDisplay", "SecondaryDisplay", "Audio", "HUD"};
constexpr unsigned PENDING = 100;

// A record as the catalogue fills it, shown on one channel type.
Notification makeNotification(unsigned id, unsigned priority, Notification::DisplacementBehaviour behaviour,
                              const std::string& channelType) {
    Notification n;
    n.setName("0x" + std::to_string(id));
    n.setId(id);
    n.setPriority(priority);
    n.setDisplacementBehaviour(behaviour);
    n.setMinimalShowtime(1);
    n.setShortenedShowtime(4);
    n.setNormalShowtime(6);
    n.setUserConfirmationRequired(Notification::ConfirmationNecessity::OPTIONAL);
    n.setConfirmationPossibility(Notification::ConfirmationPossibility::POSSIBLE);
    n.setChannelTypes({channelType});
    n.setMasterChannelType(channelType);
    n.setIsValid(true);
    return n;
}

// Four channel types with one active channel each, and 100 pending notifications spread
// over them with mixed priorities (the attributes of the catalogue's 0xA300 range apart
// from id and priority).
struct PendingState {
    PendingState() {
        state.setQevStateObserver(observer);
        for (const auto& name : CHANNEL_TYPES) {
            state.addChannelType(std::make_shared<qev::ChannelType>(name + "-uuid", name));
            auto channel = std::make_shared<qev::Channel>();
            channel->setUuid(name + "-channel-uuid");
            channel->setName(name + "-channel");
            channel->setChannelTypeUuid(name + "-uuid");
            channel->setActive(true);
            state.addChannel(channel);
        }
        for (unsigned i = 0; i < PENDING; ++i) {
            state.addValidNotification(std::make_shared<Notification>(makeNotification(
                0xB000 + i, 100 + (i * 37) % 100, Notification::DisplacementBehaviour::AFTER_SHORTENED_SHOWTIME,
                CHANNEL_TYPES[i % CHANNEL_TYPES.size()])));
        }
    }

    std::shared_ptr<NullObserver> observer = std::make_shared<NullObserver>();
    QevState state;
};

// The new notification is less important than the shown ones: it waits in the ready list
// until its switch-off removes it.
void BM_ValidateWaitingAndRemove(benchmark::State& bench) {
    PendingState pending;
    const auto prototype =
        makeNotification(0xC000, 150, Notification::DisplacementBehaviour::AFTER_SHORTENED_SHOWTIME, "PrimaryDisplay");
    for (auto _ : bench) {
        pending.state.addValidNotification(std::make_shared<Notification>(prototype));
        pending.state.invalidateNotification(prototype.getId());
    }
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_ValidateWaitingAndRemove);

// The new notification displaces the shown one at once; switched off, it ends at its
// minimal show time, and the displaced one is set again from the ready list.
void BM_ValidateDisplacingAndRemove(benchmark::State& bench) {
    PendingState pending;
    const auto prototype =
        makeNotification(0xC001, 1, Notification::DisplacementBehaviour::IMMEDIATELY, "PrimaryDisplay");
    for (auto _ : bench) {
        pending.state.addValidNotification(std::make_shared<Notification>(prototype));
        pending.state.invalidateNotification(prototype.getId());
        pending.state.showtimeReached(QevState::ShowtimeType::MINIMAL, prototype.getId());
    }
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_ValidateDisplacingAndRemove);

}  // namespace

BENCHMARK_MAIN();
