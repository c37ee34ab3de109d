// The receive path of one field (ACC notifications) for a list of 10 and of 1000 entries: the
// platform signals a sample, the client converts it, compares it with the stored content and
// hands a copy to the consumer. Driven on the fake bus in manual-pump mode, so every iteration
// is publish + pump on this thread; BM_PlatformOnly measures that share alone (a bare proxy
// whose receive handler only takes the sample into its cache).

#include <ConditionCheckerModule/clients/ServiceClientACCAraImpl.h>

#include <ara/com/testing/FakeVehicleBus.h>
#include <tq/testing/ManualTimerManager.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <typeinfo>
#include <vector>

namespace {

using kpx::services::acc::datatypes::DT_ACC_notifications_type;
using kpx::services::acc::datatypes::DT_notifications_struct;
using Sample = std::vector<DT_notifications_struct>;

std::shared_ptr<const Sample> sampleOf(std::int64_t size, std::uint32_t lastValue, bool reversed = false) {
    Sample sample;
    for (std::int64_t i = 0; i < size; ++i) {
        DT_notifications_struct element;
        element.type = static_cast<DT_ACC_notifications_type>(i);
        element.value = i + 1 == size ? lastValue : static_cast<std::uint32_t>(i);
        sample.push_back(element);
    }
    if (reversed) {
        std::reverse(sample.begin(), sample.end());
    }
    return std::make_shared<const Sample>(std::move(sample));
}

// A running ACC client with its proxy and subscription, no logger (every text disabled) and a
// consumer that only counts.
struct RunningClient {
    RunningClient() {
        client.initialize();
        client.setTimerManager(timers);
        client.registerNotificationsCallback([this](auto records) { delivered += records->size(); });
        client.start();
        bus.offer("ACC");
        bus.pump();
    }
    ~RunningClient() {
        client.stop();
        client.shutdown();
    }
    void push(const std::shared_ptr<const Sample>& sample) {
        bus.field("ACC", "notifications").publish(sample, typeid(Sample));
        bus.pump();
    }

    ara::com::testing::FakeVehicleBus bus;
    std::shared_ptr<tq::testing::ManualTimerManager> timers = std::make_shared<tq::testing::ManualTimerManager>();
    qev::ServiceClientACCAraImpl client;
    std::size_t delivered = 0;
};

// Every sample changes the content (its last entry differs from the stored one): convert,
// compare, store and deliver.
void BM_ReceiveChanged(benchmark::State& state) {
    RunningClient running;
    const auto first = sampleOf(state.range(0), 1);
    const auto second = sampleOf(state.range(0), 2);
    bool odd = false;
    for (auto _ : state) {
        running.push((odd = !odd) ? first : second);
    }
    if (running.delivered != static_cast<std::size_t>(state.iterations() * state.range(0))) {
        state.SkipWithError("not every sample was delivered");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReceiveChanged)->Arg(10)->Arg(1000);

// The same entries in reversed order: no change, the comparison's worst case.
void BM_ReceiveReordered(benchmark::State& state) {
    RunningClient running;
    const auto forward = sampleOf(state.range(0), 1);
    const auto backward = sampleOf(state.range(0), 1, true);
    running.push(forward);
    bool odd = false;
    for (auto _ : state) {
        running.push((odd = !odd) ? backward : forward);
    }
    if (running.delivered != static_cast<std::size_t>(state.range(0))) {
        state.SkipWithError("a reordered sample was delivered");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReceiveReordered)->Arg(10)->Arg(1000);

void BM_PlatformOnly(benchmark::State& state) {
    ara::com::testing::FakeVehicleBus bus;
    bus.offer("ACC");
    std::unique_ptr<kpx::services::acc::proxy::ACCProxy> proxy;
    auto search = kpx::services::acc::proxy::ACCProxy::StartFindService(
        [&](auto handles) {
            if (!handles.empty() && !proxy) {
                proxy = std::make_unique<kpx::services::acc::proxy::ACCProxy>(handles.front());
            }
        },
        ara::com::InstanceIdentifier("*"));
    bus.pump();
    std::size_t taken = 0;
    proxy->notifications.SetReceiveHandler([&] {
        if (proxy->notifications.Update()) {
            taken += proxy->notifications.GetCachedSamples().front()->size();
        }
    });
    proxy->notifications.Subscribe(1);
    const auto sample = sampleOf(state.range(0), 1);
    for (auto _ : state) {
        bus.field("ACC", "notifications").publish(sample, typeid(Sample));
        bus.pump();
    }
    benchmark::DoNotOptimize(taken);
    kpx::services::acc::proxy::ACCProxy::StopFindService(search);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlatformOnly)->Arg(10)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
