// A switch-on and a switch-off end to end through the real core module: each request is
// queued from this thread, taken by the core thread, looked up in the catalogue, arbitrated,
// and reported to the outputs, and the benchmark waits until the last report of each step
// has arrived. The timers run on a manual clock, so only the work of the steps is measured.
//
//   BM_SwitchOnWaitingAndOff: with the real catalogue and configuration and one output that
//     only counts. 0xA011 is shown on PrimaryDisplay; 0xA064 (less important, PrimaryDisplay
//     and Audio) is validated, waits, and is invalidated and removed again.
//   BM_SwitchOnShownAndOffThroughBothOutputModules: the web-interface and the diagnostic-
//     notification output modules as the outputs (views copied and messages queued on the
//     core thread, their threads taking them) and the counting output last. 0xA064 is
//     validated and shown, the web output reports its presentation start, its minimal show
//     time expires, and it is invalidated, which ends and removes it.

#include "CoreModule/CoreModuleImpl.h"
#include "CoreModule/NotificationTriggerResultInterface.h"
#include "OutputModule/DiagnosticNotification/DiagnosticNotificationOutputModuleImpl.h"
#include "OutputModule/DiagnosticNotification/DiagnosticNotificationServiceFactoryImpl.h"
#include "OutputModule/zuno/ZunoOutputModuleImpl.h"
#include "PersistencyModule/PersistencyModuleImpl.h"

#include <ServiceLib/testing/BenchmarkMainInOwnNetwork.h>

#include <tq/log/ARALogger.h>
#include <tq/testing/ManualTimerManager.h>

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr unsigned A011 = 0xA011;
constexpr unsigned A064 = 0xA064;

std::shared_ptr<tq::log::LoggerBase> quietLogger(const std::string& context) {
    tq::log::LoggerBase::initLogging("BENCH", "bench", tq::log::LogLevel::WARNING);
    return std::make_shared<tq::log::ARALogger>(context);
}

// Counts the reports a step waits for; every other report goes nowhere.
class CountingOutput final : public qev::ObjectOutputMessageInterface, public qev::NotificationTriggerResultInterface {
public:
    tq::TransactionId notificationCreated(tq::TransactionId id, std::shared_ptr<qev::Notification>,
                                          std::shared_ptr<qev::VehicleStatusNotificationElement>) override {
        count(created_);
        return id;
    }
    tq::TransactionId notificationDeleted(tq::TransactionId id, std::string,
                                          std::shared_ptr<qev::VehicleStatusNotificationElement>) override {
        count(deleted_);
        return id;
    }
    tq::TransactionId notificationUpdated(tq::TransactionId id, std::shared_ptr<qev::Notification>) override {
        count(updated_);
        return id;
    }
    tq::TransactionId parameterCreated(tq::TransactionId id, const std::shared_ptr<qev::Parameter>&) override {
        return id;
    }
    tq::TransactionId parameterDeleted(tq::TransactionId id, const std::string&) override { return id; }
    tq::TransactionId parameterUpdated(tq::TransactionId id, const std::shared_ptr<qev::Parameter>&) override {
        return id;
    }
    tq::TransactionId channelCreated(tq::TransactionId id, std::shared_ptr<qev::Channel>) override { return id; }
    tq::TransactionId channelUpdated(tq::TransactionId id, std::shared_ptr<qev::Channel>) override { return id; }
    tq::TransactionId channelDeleted(tq::TransactionId id, const std::string&) override { return id; }
    tq::TransactionId channelTypeCreated(tq::TransactionId id, std::shared_ptr<qev::ChannelType>) override {
        return id;
    }
    tq::TransactionId channelTypeDeleted(tq::TransactionId id, const std::string&) override { return id; }
    tq::TransactionId activeNotificationChanged(tq::TransactionId id,
                                                std::vector<std::shared_ptr<qev::Channel>>) override {
        count(changed_);
        return id;
    }
    tq::TransactionId vehicleStatusNotificationElementCreated(
        tq::TransactionId id, std::shared_ptr<qev::VehicleStatusNotificationElement>) override {
        return id;
    }
    tq::TransactionId provideService(tq::TransactionId id) override { return id; }
    tq::TransactionId presentationInitialized(tq::TransactionId id, unsigned int) override { return id; }
    tq::TransactionId presentationStarted(tq::TransactionId id, unsigned int) override {
        count(started_);
        return id;
    }
    tq::TransactionId minimalPresentationShowtimeReached(tq::TransactionId id, unsigned int) override {
        count(minimal_);
        return id;
    }
    tq::TransactionId shortenedPresentationShowtimeReached(tq::TransactionId id, unsigned int) override { return id; }
    tq::TransactionId normalPresentationShowtimeReached(tq::TransactionId id, unsigned int) override { return id; }
    tq::TransactionId presentationFinished(tq::TransactionId id, unsigned int) override { return id; }
    tq::TransactionId presentationPostponed(tq::TransactionId id, unsigned int) override { return id; }
    tq::TransactionId notificationConfirmed(tq::TransactionId id, unsigned int) override { return id; }
    tq::TransactionId notificationInvalidated(tq::TransactionId id, unsigned int) override { return id; }

    // Waits until the counter reached `target`.
    void await(const std::uint64_t& counter, std::uint64_t target) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!arrived_.wait_for(lock, 10s, [&] { return counter >= target; })) {
            throw std::runtime_error("the core did not report in time");
        }
    }

    std::uint64_t created_ = 0;
    std::uint64_t deleted_ = 0;
    std::uint64_t updated_ = 0;
    std::uint64_t changed_ = 0;
    std::uint64_t started_ = 0;
    std::uint64_t minimal_ = 0;

private:
    void count(std::uint64_t& counter) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++counter;
        }
        arrived_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable arrived_;
};

// The core wired to the real configuration, on a manual clock, with the four channel types
// and one active channel each.
struct RunningCore {
    explicit RunningCore(std::vector<std::shared_ptr<qev::ObjectOutputMessageInterface>> outputs) {
        persistency->setLogger(quietLogger("PERS"));
        persistency->initialize();
        core->setLogger(quietLogger("CORE"));
        core->setTransactionIdGenerator(ids);
        core->setTimerManager(clock);
        core->setNotificationCreationInterface(persistency->getNotificationCreationInterface());
        core->setQevConfiguationInterface(persistency->getQevNotificationConfigurationInterface());
        for (const auto& output : outputs) {
            core->addObjectOutputMessageInterface(output);
        }
        core->addObjectOutputMessageInterface(counting);
        core->addNotificationTriggerResultInterface(counting);
    }

    void start() {
        startCore();
        std::vector<qev::ChannelType> types;
        for (const char* name : {"PrimaryDisplay", "SecondaryDisplay", "Audio", "HUD"}) {
            types.emplace_back(std::string(name) + "-uuid", name);
        }
        core->createChanneltypes(tq::TransactionId(), types);
        addChannels(types);
    }

    void startCore() {
        if (!core->initialize() || !core->start()) {
            throw std::runtime_error("core did not start");
        }
    }

    // One active channel per type; queued behind the types, so the core knows them.
    void addChannels(const std::vector<qev::ChannelType>& types) {
        for (const auto& type : types) {
            auto channel = std::make_shared<qev::Channel>();
            channel->setUuid(type.getName() + "-channel");
            channel->setName(type.getName());
            channel->setChannelTypeUuid(type.getUuid());
            channel->setActive(true);
            channels.push_back(channel);
            core->createChannel(tq::TransactionId(), channel);
        }
    }

    ~RunningCore() { core->stop(); }

    std::shared_ptr<tq::TransactionIdGenerator> ids = std::make_shared<tq::TransactionIdGenerator>();
    std::shared_ptr<tq::testing::ManualTimerManager> clock = std::make_shared<tq::testing::ManualTimerManager>();
    std::shared_ptr<qev::PersistencyModuleImpl> persistency = std::make_shared<qev::PersistencyModuleImpl>();
    std::shared_ptr<CountingOutput> counting = std::make_shared<CountingOutput>();
    std::shared_ptr<qev::CoreModuleImpl> core =
        std::make_shared<qev::CoreModuleImpl>([clock = clock] { return clock->now(); });
    std::vector<std::shared_ptr<qev::Channel>> channels;
};

void BM_SwitchOnWaitingAndOff(benchmark::State& bench) {
    RunningCore running({});
    running.start();
    auto& out = *running.counting;
    running.core->validateNotification(tq::TransactionId(), A011);
    out.await(out.changed_, 1);

    std::uint64_t round = 0;
    for (auto _ : bench) {
        ++round;
        running.core->validateNotification(tq::TransactionId(), A064);
        out.await(out.created_, round + 1);
        running.core->invalidateNotification(tq::TransactionId(), A064);
        out.await(out.deleted_, round);
    }
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_SwitchOnWaitingAndOff)->UseRealTime();

void BM_SwitchOnShownAndOffThroughBothOutputModules(benchmark::State& bench) {
    auto zuno = std::make_shared<qev::ZunoOutputModuleImpl>();
    auto dino = std::make_shared<qev::dino::DiagnosticNotificationOutputModuleImpl>();
    RunningCore running({zuno, dino});
    for (tq::log::HasLogger* module : std::initializer_list<tq::log::HasLogger*>{zuno.get(), dino.get()}) {
        module->setLogger(quietLogger("OUT"));
    }
    zuno->setTransactionIdGenerator(running.ids);
    zuno->setQevConfiguationInterface(running.persistency->getQevNotificationConfigurationInterface());
    zuno->setObjectInputMessageInterface(running.core->getObjectInputMessageInterface());
    dino->setTransactionIdGenerator(running.ids);
    dino->setDiagnosticNotificationServiceFactory(std::make_shared<qev::dino::DiagnosticNotificationServiceFactoryImpl>());
    // The engine's order: the core, then the outputs; the web output hands the core its
    // channel types, and the channels follow them.
    running.startCore();
    if (!zuno->initialize() || !dino->initialize() || !zuno->start() || !dino->start()) {
        throw std::runtime_error("outputs did not start");
    }
    std::vector<qev::ChannelType> types;
    for (const auto& type : zuno->getChannelTypes()) {
        types.emplace_back(type->getUuid(), type->getName());
    }
    running.addChannels(types);
    auto& out = *running.counting;

    std::uint64_t round = 0;
    for (auto _ : bench) {
        ++round;
        running.core->validateNotification(tq::TransactionId(), A064);
        out.await(out.changed_, 2 * round - 1);
        // The web output reports the presentation start; the started timers show it.
        while (running.clock->pendingCount() < 3) {
            std::this_thread::yield();
        }
        running.clock->advance(1000ms);  // queues the minimal show time's expiry
        out.await(out.minimal_, round);
        running.core->invalidateNotification(tq::TransactionId(), A064);
        out.await(out.deleted_, round);
    }
    bench.SetItemsProcessed(bench.iterations());
    zuno->stop();
    dino->stop();
}
BENCHMARK(BM_SwitchOnShownAndOffThroughBothOutputModules)->UseRealTime();

}  // namespace

// The web-interface output serves on [::1]:29700 and probes the registry on [::1]:80: both
// only in a network of the benchmark's own.
QEV_BENCHMARK_MAIN_IN_OWN_NETWORK()
