// Latency of the main road through the running engine: from a push command on the simulation
// channel (the stand-in's injection point) to the core's log line that it processes the
// resulting validation (or invalidation) of the notification. The engine binary runs as a
// child process on a private socket; EmergencyAssist's notifications element type 1 switches
// 0xA6EA on with value 1 and off with value 0.
//
// Reported per push: the mean as the benchmark time, and the p50 and p99 of the validations
// and the invalidations as counters (microseconds).

#include "EngineProcess.h"
#include "SimulationClient.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using qev::testing::EngineProcess;

const char* const PUSH_ON =
    R"({"cmd":"push","service":"EmergencyAssist","field":"notifications","records":[{"type":1,"value":1}]})";
const char* const PUSH_OFF =
    R"({"cmd":"push","service":"EmergencyAssist","field":"notifications","records":[{"type":1,"value":0}]})";

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values.at(index);
}

class Engine {
public:
    Engine() : socket_("/tmp/qev-bench-" + std::to_string(::getpid()) + ".sock") {
        process_ = std::make_unique<EngineProcess>(QEV_BINARY,
                                                   std::map<std::string, std::string>{{"ARA_SIM_SOCKET", socket_}});
        if (!process_->waitForLine("Time needed to start: ") ||
            !process_->waitForLine("simulation channel listening on " + socket_)) {
            throw std::runtime_error("the engine did not start");
        }
        client_ = std::make_unique<ara::com::simulation::SimulationClient>(socket_);
        command(R"({"cmd":"offer","service":"EmergencyAssist"})");
        if (!process_->waitForLine("service=EMERGENCYASSIST timeout=(timeout=SERVICE_AVAILABLE")) {
            throw std::runtime_error("the engine did not find EmergencyAssist");
        }
    }

    ~Engine() {
        client_.reset();
        process_->sendSignal(SIGTERM);
        process_->waitForExit();
    }

    /// Microseconds from sending the push to the core's line of its (in)validation of 0xA6EA.
    double push(const char* line, const char* coreMessage) {
        const std::size_t from = process_->lineCount();
        const auto start = Clock::now();
        command(line);
        const std::string wanted = std::string("Process Message(type=") + coreMessage;
        if (!process_->waitForLines(
                [&](const std::string& text) {
                    return text.find(" QEV CORE ") != std::string::npos && text.find(wanted) != std::string::npos &&
                           text.find("notificationId=0xa6ea") != std::string::npos;
                },
                1, std::chrono::seconds(10), from)) {
            throw std::runtime_error(std::string("no core line ") + coreMessage);
        }
        return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    }

private:
    void command(const char* line) {
        const auto reply = client_->request(line, std::chrono::seconds(10));
        if (reply.find("\"ok\":true") == std::string::npos) {
            throw std::runtime_error("refused: " + reply);
        }
    }

    std::string socket_;
    std::unique_ptr<EngineProcess> process_;
    std::unique_ptr<ara::com::simulation::SimulationClient> client_;
};

void PushToCoreValidation(benchmark::State& state) {
    Engine engine;
    std::vector<double> on;
    std::vector<double> off;
    for (auto _ : state) {
        on.push_back(engine.push(PUSH_ON, "NOTIFICATION_VALIDATED"));
        state.SetIterationTime(on.back() / 1e6);
        off.push_back(engine.push(PUSH_OFF, "NOTIFICATION_INVALIDATED"));
    }
    state.counters["validate_p50_us"] = percentile(on, 0.50);
    state.counters["validate_p99_us"] = percentile(on, 0.99);
    state.counters["invalidate_p50_us"] = percentile(off, 0.50);
    state.counters["invalidate_p99_us"] = percentile(off, 0.99);
}
BENCHMARK(PushToCoreValidation)->Iterations(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
