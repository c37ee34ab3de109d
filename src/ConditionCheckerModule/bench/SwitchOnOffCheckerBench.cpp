// Cost of one CLAMPCONTROL_CLAMPS update through the switch-on/off checker: the resource with
// the longest re-evaluation list (109 conditions), with every other resource holding eight
// elements, so that each atom scans a filled vector. Nothing is logged.
//   Unchanged: the same content again; every condition is evaluated, none changes.
//   Toggling:  clamp 15 on and off in turn; every clamp-dependent condition that can switches,
//              the change stamp and the clamp-15 start and stop run, and the edges go to an
//              activator that drops them.

#include "ConditionCheckerModule/NotificationActivatorBase.h"
#include "ConditionCheckerModule/SwitchOnOffChecker.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <type_traits>
#include <vector>

namespace {

using qev::ConditionCheckerServiceResource;
using qev::SwitchOnOffChecker;

// Reports go nowhere: only the checker's own work is measured.
class NullActivator final : public qev::NotificationActivatorBase {
public:
    void validateNotification(unsigned int) override {}
    void validateNotification(unsigned int, std::vector<qev::Parameter>&) override {}
    void invalidateNotification(unsigned int) override {}
    void updateParameter(qev::Parameter&) override {}
    void startClampTimer(std::chrono::milliseconds) override {}
    void changedTriggered(unsigned int, unsigned char, std::chrono::milliseconds) override {}
};

template <typename R, typename = void>
struct HasType : std::false_type {};
template <typename R>
struct HasType<R, std::void_t<decltype(R::type)>> : std::true_type {};
template <typename R, typename = void>
struct HasElementId : std::false_type {};
template <typename R>
struct HasElementId<R, std::void_t<decltype(R::elementId)>> : std::true_type {};
template <typename R, typename = void>
struct HasValue : std::false_type {};
template <typename R>
struct HasValue<R, std::void_t<decltype(R::value)>> : std::true_type {};

// Eight elements with keys 0 to 7 and a value that no condition asks for.
template <typename Record>
std::shared_ptr<std::vector<Record>> filler() {
    auto records = std::make_shared<std::vector<Record>>(8);
    for (std::uint32_t key = 0; key < 8; ++key) {
        Record& record = (*records)[key];
        if constexpr (HasType<Record>::value) {
            record.type = key;
        } else if constexpr (HasElementId<Record>::value) {
            record.elementId = key;
        }
        if constexpr (HasValue<Record>::value) {
            using Value = typename std::remove_reference_t<decltype(*record.value)>;
            record.value = static_cast<Value>(99);
        }
    }
    return records;
}

std::shared_ptr<std::vector<qev::ClampControl_Clamps>> clamps(bool on) {
    auto records = std::make_shared<std::vector<qev::ClampControl_Clamps>>(4);
    for (std::uint32_t type = 0; type < 4; ++type) {
        (*records)[type].type = type;
        (*records)[type].isSwitchedOn = on;
    }
    return records;
}

/// A checker with its activator, every resource but the clamps filled.
struct FilledChecker {
    FilledChecker() {
        checker.setNotificationActivator(activator);
        checker.initialize();
        for (std::size_t resource = 0; resource < qev::CONDITION_CHECKER_SERVICE_RESOURCE_COUNT; ++resource) {
            const auto r = static_cast<ConditionCheckerServiceResource>(resource);
            if (r != ConditionCheckerServiceResource::CLAMPCONTROL_CLAMPS) {
                qev::visitResource(r, [&](auto tag) { checker.update(r, filler<typename decltype(tag)::Record>()); });
            }
        }
    }
    std::shared_ptr<NullActivator> activator = std::make_shared<NullActivator>();
    SwitchOnOffChecker checker;
};

void ClampUpdateUnchanged(benchmark::State& state) {
    FilledChecker filled;
    const auto on = clamps(true);
    filled.checker.update(ConditionCheckerServiceResource::CLAMPCONTROL_CLAMPS, on);
    for (auto _ : state) {
        filled.checker.update(ConditionCheckerServiceResource::CLAMPCONTROL_CLAMPS, on);
    }
}
BENCHMARK(ClampUpdateUnchanged);

void ClampUpdateToggling(benchmark::State& state) {
    FilledChecker filled;
    const std::shared_ptr<std::vector<qev::ClampControl_Clamps>> contents[] = {clamps(true), clamps(false)};
    std::size_t next = 0;
    for (auto _ : state) {
        filled.checker.update(ConditionCheckerServiceResource::CLAMPCONTROL_CLAMPS, contents[next]);
        next ^= 1;
    }
}
BENCHMARK(ClampUpdateToggling);

}  // namespace

BENCHMARK_MAIN();
