// Latency of the main road through the running engine: from a push command on the simulation
// channel (the stand-in's injection point) to the core's log line that it processes the
// resulting validation (or invalidation) of the notification, and on to the notification's
// element in the web-interface service "Veldran" that a display client reads. The engine
// binary runs as a child process on a private socket, in a network namespace of the
// benchmark's own (port 29700 and the registry's port are its alone); EmergencyAssist's
// notifications element type 1 switches 0xA6EA on with value 1 and off with value 0.
//
//   PushToCoreValidation: per push the mean as the benchmark time, and the p50 and p99 of the
//     validations and the invalidations as counters (microseconds).
//   PushToWebSocketNotification: per push the mean time until a WebSocket subscriber of
//     "notifications" on [::1]:29700 is told of the new notification, and, of the same pushes,
//     the p50 and p99 of that and of the core's validation line (microseconds). The subscriber
//     asks for no update limit. No display channel exists, so the notification is not shown
//     and leaves at once when switched off.

#include "EngineProcess.h"
#include "SimulationClient.h"

#include <ServiceLib/testing/BenchmarkMainInOwnNetwork.h>

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/WebSocket.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <future>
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
        // Every vehicle service present: no missing-signal notification comes and goes meanwhile.
        command(R"({"cmd":"offer","all":true})");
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
    double push(const char* line, const char* coreMessage) { return sinceStart(startPush(line), coreMessage); }

    /// Sends the push; the line count before it and its start.
    std::pair<std::size_t, Clock::time_point> startPush(const char* line) {
        const std::size_t from = process_->lineCount();
        const auto start = Clock::now();
        command(line);
        return {from, start};
    }

    /// Microseconds from the push's start to the core's line of its (in)validation of 0xA6EA.
    double sinceStart(const std::pair<std::size_t, Clock::time_point>& pushed, const char* coreMessage) {
        const std::size_t from = pushed.first;
        const auto start = pushed.second;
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

    /// Subscribes to the service's notifications and takes the acknowledgement and the initial data.
    void subscribe() {
        Poco::Net::HTTPClientSession session("::1", 29700);
        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, "/", Poco::Net::HTTPMessage::HTTP_1_1);
        Poco::Net::HTTPResponse response;
        subscriber_ = std::make_unique<Poco::Net::WebSocket>(session, request, response);
        subscriber_->setReceiveTimeout(Poco::Timespan(10, 0));
        // Without "updatelimit" two updates keep 30 ms apart, and an on follows each off closely.
        const std::string subscribe =
            R"({"type":"subscribe","event":"/api/v1/Veldran/notifications","updatelimit":0})";
        subscriber_->sendFrame(subscribe.data(), static_cast<int>(subscribe.size()));
        untilTold(R"("status":"ok")");
        untilTold(R"("type":"data")");
    }

    /// Microseconds from the push's start until the subscriber is told a message that holds
    /// `part` (or, with `holds` false, a data message that does not).
    double untilTold(const std::pair<std::size_t, Clock::time_point>& pushed, const std::string& part,
                     bool holds = true) {
        untilTold(part, holds);
        return std::chrono::duration<double, std::micro>(Clock::now() - pushed.second).count();
    }

private:
    void untilTold(const std::string& part, bool holds = true) {
        std::string frame;
        const auto wanted = [&] {
            return holds ? frame.find(part) != std::string::npos
                         : frame.find(R"("type":"data")") != std::string::npos && frame.find(part) == std::string::npos;
        };
        while (!wanted()) {
            int flags = 0;
            const int size = subscriber_->receiveFrame(buffer_.data(), static_cast<int>(buffer_.size()), flags);
            if (size <= 0) {
                throw std::runtime_error("the subscriber's connection closed");
            }
            frame.assign(buffer_.data(), static_cast<std::size_t>(size));
        }
    }

    void command(const char* line) {
        const auto reply = client_->request(line, std::chrono::seconds(10));
        if (reply.find("\"ok\":true") == std::string::npos) {
            throw std::runtime_error("refused: " + reply);
        }
    }

    std::string socket_;
    std::unique_ptr<EngineProcess> process_;
    std::unique_ptr<ara::com::simulation::SimulationClient> client_;
    std::unique_ptr<Poco::Net::WebSocket> subscriber_;
    std::vector<char> buffer_ = std::vector<char>(1 << 20);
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

void PushToWebSocketNotification(benchmark::State& state) {
    Engine engine;
    engine.subscribe();
    std::vector<double> validated;
    std::vector<double> visible;
    for (auto _ : state) {
        const auto on = engine.startPush(PUSH_ON);
        // The core's line is awaited beside the asking, so that neither waits for the other.
        auto core = std::async(std::launch::async, [&engine, &on] { return engine.sinceStart(on, "NOTIFICATION_VALIDATED"); });
        visible.push_back(engine.untilTold(on, "\"notificationId\":42730"));
        validated.push_back(core.get());
        state.SetIterationTime(visible.back() / 1e6);
        const auto off = engine.startPush(PUSH_OFF);
        engine.untilTold(off, "\"notificationId\":42730", false);
    }
    state.counters["validate_p50_us"] = percentile(validated, 0.50);
    state.counters["validate_p99_us"] = percentile(validated, 0.99);
    state.counters["visible_p50_us"] = percentile(visible, 0.50);
    state.counters["visible_p99_us"] = percentile(visible, 0.99);
    state.counters["visible_per_validate_p50"] = percentile(visible, 0.50) / percentile(validated, 0.50);
}
BENCHMARK(PushToWebSocketNotification)->Iterations(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

// The engine serves on [::1]:29700 and probes the registry on [::1]:80: both only in a network
// of the benchmark's own, which the engine inherits.
QEV_BENCHMARK_MAIN_IN_OWN_NETWORK()
