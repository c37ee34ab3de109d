#pragma once

// A client wired as the condition checker wires it, on the fake vehicle bus and the manual
// clock, whose reports and log lines form one ordered trace: what the client logs (context
// "CHEC") and, through the test's own logger, every time-out, error and implausible report and
// every delivery it makes.

#include <ara/com/testing/FakeVehicleBus.h>
#include <ara/log/LogCapture.h>
#include <tq/ServiceEvents.h>
#include <tq/TransactionId.h>
#include <tq/log/LogStatement.h>
#include <tq/testing/ManualTimerManager.h>
#include <tq/testing/TestLogging.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace clienttest {

inline const char* timeoutName(tq::ServiceTimeout kind) {
    switch (kind) {
        case tq::ServiceTimeout::NO_INFORMATION:
            return "NO_INFORMATION";
        case tq::ServiceTimeout::INITIAL_SERVICE_TIMEOUT:
            return "INITIAL_SERVICE_TIMEOUT";
        case tq::ServiceTimeout::GENERAL_SERVICE_TIMEOUT:
            return "GENERAL_SERVICE_TIMEOUT";
        case tq::ServiceTimeout::SERVICE_AVAILABLE:
            return "SERVICE_AVAILABLE";
    }
    return "?";
}

/// "(type,value)" per record of a type/value record ("-" for an absent member, a number as the
/// stream writes it), "null" for no content.
template <class Record>
std::string printed(const std::shared_ptr<std::vector<Record>>& records) {
    if (!records) {
        return "null";
    }
    std::ostringstream out;
    const auto member = [&out](const auto& value) {
        if (value) {
            out << +*value;
        } else {
            out << "-";
        }
    };
    out << "[";
    for (const auto& r : *records) {
        out << (&r == records->data() ? "" : " ") << "(";
        member(r.type);
        out << ",";
        member(r.value);
        out << ")";
    }
    out << "]";
    return out.str();
}

/// The client under test is configured like the condition checker does it: logger, initialise,
/// timer manager, 5000 ms and 2000 ms time-outs, time-out callback, consumer callbacks.
template <class Client>
class ClientTrace {
public:
    explicit ClientTrace(ara::com::testing::FakeVehicleBus::Threading threading =
                             ara::com::testing::FakeVehicleBus::Threading::kManualPump)
        : bus(threading) {
        client.setLogger(tq::testing::makeLogger("CHEC"));
        client.initialize();
        client.setTimerManager(timers);
        client.setInitialServiceTimeout(5000);
        client.setGeneralServiceTimeout(2000);
        client.setTimeoutCallback([this](const tq::ServiceTimeoutEvent& event) {
            std::ostringstream text;
            text << "timeout " << timeoutName(event.timeout) << " service=" << std::hex << event.serviceId;
            note(text.str());
        });
        // The condition checker leaves these two empty; here they show the statuses filed.
        client.setErrorCallback([this](const tq::TransactionId& tid, const tq::ServiceErrorEvent& event) {
            note(statusLine("error", static_cast<int>(event.status), event.methodId, tid));
        });
        client.setImplausibleCallback([this](const tq::TransactionId& tid, const tq::ServiceImplausibleEvent& event) {
            note(statusLine("implausible", static_cast<int>(event.status), event.methodId, tid));
        });
    }

    /// One line of the trace, among the client's own.
    void note(const std::string& text) { TQ_LOG_INFO(testLog_) << text; }

    std::vector<std::string> trace() const { return capture.texts(); }
    void advance(int milliseconds) { timers->advance(std::chrono::milliseconds(milliseconds)); }

    static std::string statusLine(const char* kind, int status, int methodId, const tq::TransactionId& tid) {
        return std::string(kind) + " " + std::to_string(status) + " method=" + std::to_string(methodId) +
               (tid.isValid() ? " tid=" + std::to_string(tid.getValue()) : " tid=INVALID_ID");
    }

    ara::log::LogCapture capture;
    ara::com::testing::FakeVehicleBus bus;
    std::shared_ptr<tq::testing::ManualTimerManager> timers = std::make_shared<tq::testing::ManualTimerManager>();
    Client client;

private:
    std::shared_ptr<tq::log::LoggerBase> testLog_ = tq::testing::makeLogger("TEST");
};

}  // namespace clienttest
