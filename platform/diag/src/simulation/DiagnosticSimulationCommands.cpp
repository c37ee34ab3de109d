// The simulation channel as the platform's diagnostic manager and as its DiagnosticDataDistribution
// service (see ara/com/simulation/SimulationProtocol.h for lines, replies and events):
//
//   readDataIdentifier    {"did": 4483 | 4484 | 4485}   Read of data identifier 0x1183, 0x1184
//                         or 0x1185; result {"did", "count": <count byte>, "data": "<record bytes
//                         in hexadecimal>"}
//   routineStart          {"id1", "action1", "id2", "action2", "id3", "action3"}   Start of
//                         routine 0x0318 with its six values as they are (ids 16-bit, actions
//                         8-bit); replied once the routine answers (the engine answers once it
//                         has caught up with its work), a negative response as an error reply
//   routineStop           {}   Stop of routine 0x0318
//   routineResults        {}   RequestResults of routine 0x0318; result {"routineStatus"}
//   followMonitorActions  {}   from then on an event line per action any monitor sends:
//                         {"v": 1, "event": "monitorAction", "monitor": "<monitor id>",
//                          "action": "passed" | "failed" | "prepassed" | "prefailed"}
//   distributionOffer     {}   offers instance "1" of DiagnosticDataDistribution
//   distributionWithdraw  {}   withdraws it
//   distributionHash      {"records": [{"dataKind", "dataVersion", "hashValue"}, ...]}   the new
//                         value of its field dataValuesHash (every member optional; dataKind 0
//                         is the adaptation data)
//   distributionReply     {"mode": "answer", "data": "<bytes in hexadecimal>",
//                          "diagReturnType": <u32, optional, 0>}   getDiagnosticDataValues
//                         answers these bytes (so the first byte of 0x0442 sets the coding)
//                         {"mode": "error", "text": "<reason>"}   it fails
//                         {"mode": "silent"}   it is not answered
//                         Applies to every later call and to the calls waiting now.
//
// A data identifier, the routine or a monitor that is not offered refuses the command, as the
// diagnostic manager answers a tester then.

#include "simulation/DiagnosticSimulationCommands.h"

#include <ara/com/simulation/CommandError.h>
#include <ara/com/simulation/Followers.h>
#include <ara/com/simulation/SimulationCommands.h>
#include <ara/diag/internal/OfferRegistry.h>
#include <kpx/services/diag/DataIdentifierSkeletons.h>
#include <kpx/services/diag/RoutineService_OrvantaWarnIDTrigger.h>
#include <kpx/services/diagnosticdatadistribution/internal/DiagnosticDataDistributionBus.h>

#include <cstdio>
#include <exception>
#include <stdexcept>

namespace ara::diag::internal {
namespace {

using ara::com::internal::LocalBus;
using ara::com::simulation::CommandError;
using ara::com::simulation::CommandReply;
using ara::com::simulation::EventSink;
using kpx::services::diagnosticdatadistribution::GetDiagnosticDataValuesOutput;
using kpx::services::diagnosticdatadistribution::internal::DiagnosticDataDistributionBus;
using Poco::JSON::Object;
using RoutineSkeleton = kpx::services::diag::r_0318::skeleton::RoutineService_OrvantaWarnIDTriggerSkeleton;
using RoutineInterface = kpx::services::diag::r_0318::RoutineService_OrvantaWarnIDTrigger;
namespace com = ara::com::simulation;
namespace datatypes = kpx::services::diagnosticdatadistribution::datatypes;

constexpr const char* INSTANCE = "1";
constexpr std::size_t MAX_DATA_BYTES = 4096;
constexpr std::size_t MAX_ERROR_TEXT = 200;

struct KnownIdentifier {
    std::uint16_t id;
    const char* service;
};

constexpr KnownIdentifier IDENTIFIERS[] = {
#define KPX_DIAG_KNOWN(NS, ID, NAME) {ID, kpx::services::diag::NS::NAME::kServiceName},
    KPX_DIAG_DATA_IDENTIFIERS(KPX_DIAG_KNOWN)
#undef KPX_DIAG_KNOWN
};

std::string hex(std::uint32_t value, int digits) {
    char text[12];
    std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
    return text;
}

std::string hexBytes(const std::vector<std::uint8_t>& bytes) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const auto byte : bytes) {
        text += DIGITS[byte >> 4];
        text += DIGITS[byte & 0x0F];
    }
    return text;
}

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    if (text.size() % 2 != 0 || text.size() > 2 * MAX_DATA_BYTES) {
        throw CommandError("\"data\" must hold 0 to " + std::to_string(MAX_DATA_BYTES) +
                           " bytes as pairs of hexadecimal digits");
    }
    const auto digit = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        throw CommandError("\"data\" must hold pairs of hexadecimal digits");
    };
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(digit(text[i]) * 16 + digit(text[i + 1])));
    }
    return bytes;
}

/// Runs `call` with the offered skeleton of type S, as the diagnostic manager does.
template <class S, class Call>
void callOffered(const std::string& service, const std::string& what, Call call) {
    const bool offered = OfferRegistry::instance().withOffered(service, INSTANCE, [&](SkeletonBase& skeleton) {
        auto* typed = dynamic_cast<S*>(&skeleton);
        if (typed == nullptr) {
            throw std::logic_error("offered service is of another kind: " + service);
        }
        call(*typed);
    });
    if (!offered) {
        throw CommandError(what + " is not offered");
    }
}

constexpr const char* NEGATIVE = "negative response of routine 0x0318: ";

/// The routine's answer to a method without value: a failure is its negative response.
void positive(ara::core::Future<void> answer) {
    try {
        answer.get();
    } catch (const std::exception& error) {
        throw CommandError(NEGATIVE + std::string(error.what()));
    }
}

Object::Ptr readDataIdentifier(LocalBus&, const Object& command) {
    const auto id = com::requiredInteger<std::uint16_t>(command, "did");
    const auto* known = std::find_if(std::begin(IDENTIFIERS), std::end(IDENTIFIERS),
                                     [id](const KnownIdentifier& candidate) { return candidate.id == id; });
    if (known == std::end(IDENTIFIERS)) {
        throw CommandError("unknown data identifier " + hex(id, 4) + " (0x1183, 0x1184 or 0x1185)");
    }
    kpx::services::diag::DataIdentifierReadOutput output;
    callOffered<kpx::services::diag::DataIdentifierSkeletonBase>(
        known->service, "data identifier " + hex(id, 4),
        [&](kpx::services::diag::DataIdentifierSkeletonBase& identifier) { output = identifier.Read({}).get(); });
    Object::Ptr result = new Object(Poco::JSON_PRESERVE_KEY_ORDER);
    result->set("did", id);
    result->set("count", output.count[0]);
    result->set("data", hexBytes(output.records));
    return result;
}

// Replied when the routine answers, which the engine does once it has caught up: the channel
// takes no further command meanwhile, so a tester faster than the engine waits.
void routineStart(const Object& command, const CommandReply& reply, const std::shared_ptr<EventSink>&) {
    const auto id1 = com::requiredInteger<std::uint16_t>(command, "id1");
    const auto action1 = com::requiredInteger<std::uint8_t>(command, "action1");
    const auto id2 = com::requiredInteger<std::uint16_t>(command, "id2");
    const auto action2 = com::requiredInteger<std::uint8_t>(command, "action2");
    const auto id3 = com::requiredInteger<std::uint16_t>(command, "id3");
    const auto action3 = com::requiredInteger<std::uint8_t>(command, "action3");
    ara::core::Future<void> answer;
    callOffered<RoutineSkeleton>(RoutineInterface::kServiceName, "routine 0x0318", [&](RoutineSkeleton& routine) {
        answer = routine.Start({}, id1, action1, id2, action2, id3, action3);
    });
    // Not waited for here: the channel's thread serves every connection.
    answer.then([reply](ara::core::Future<void> answered) {
        try {
            answered.get();
            reply.succeed(nullptr);
        } catch (const std::exception& error) {
            reply.fail(NEGATIVE + std::string(error.what()));
        }
    });
}

Object::Ptr routineStop(LocalBus&, const Object&) {
    callOffered<RoutineSkeleton>(RoutineInterface::kServiceName, "routine 0x0318",
                                 [](RoutineSkeleton& routine) { positive(routine.Stop({})); });
    return nullptr;
}

Object::Ptr routineResults(LocalBus&, const Object&) {
    std::uint8_t status = 0;
    callOffered<RoutineSkeleton>(RoutineInterface::kServiceName, "routine 0x0318", [&](RoutineSkeleton& routine) {
        status = routine.RequestResults({}).get().routineStatus;
    });
    Object::Ptr result = new Object;
    result->set("routineStatus", status);
    return result;
}

const char* actionName(MonitorActionType action) {
    switch (action) {
        case MonitorActionType::kPassed:
            return "passed";
        case MonitorActionType::kFailed:
            return "failed";
        case MonitorActionType::kPrepassed:
            return "prepassed";
        case MonitorActionType::kPrefailed:
            return "prefailed";
    }
    return "unknown";
}

/// The connections that follow the monitors' actions; observing the registry from first use.
com::Followers& monitorActionFollowers() {
    static com::Followers* const followers = [] {
        auto* created = new com::Followers;  // never destroyed: the registry's observer uses it
        OfferRegistry::instance().addMonitorActionObserver(
            [created](const std::string& monitor, MonitorActionType action) {
                auto event = com::eventObject("monitorAction");
                event->set("monitor", monitor);
                event->set("action", std::string(actionName(action)));
                created->send(com::lineOf(*event));
            });
        return created;
    }();
    return *followers;
}

void followMonitorActions(const Object&, const CommandReply& reply, const std::shared_ptr<EventSink>& sink) {
    // The reply first: the monitors' actions follow from then on.
    reply.succeed(nullptr);
    monitorActionFollowers().add(sink);
}

Object::Ptr distributionOffer(LocalBus&, const Object&) {
    DiagnosticDataDistributionBus::current()->offer(ara::com::InstanceIdentifier(INSTANCE));
    return nullptr;
}

Object::Ptr distributionWithdraw(LocalBus&, const Object&) {
    DiagnosticDataDistributionBus::current()->withdraw(ara::com::InstanceIdentifier(INSTANCE));
    return nullptr;
}

Object::Ptr distributionHash(LocalBus&, const Object& command) {
    const auto records = com::requiredArray(command, "records");
    datatypes::DT_dataValuesHash value;
    for (std::size_t index = 0; index < records->size(); ++index) {
        const std::string where = "record " + std::to_string(index);
        const auto record = records->getObject(static_cast<unsigned int>(index));
        if (!record) {
            throw CommandError(where + ": not an object");
        }
        datatypes::DT_dataValuesHash_struct entry;
        for (const auto& name : record->getNames()) {
            try {
                if (name == "dataKind") {
                    entry.dataKind = static_cast<datatypes::DT_dataKind>(com::requiredInteger<std::uint32_t>(*record, name));
                } else if (name == "dataVersion") {
                    entry.dataVersion = com::requiredInteger<std::uint32_t>(*record, name);
                } else if (name == "hashValue") {
                    entry.hashValue = com::requiredInteger<std::uint64_t>(*record, name);
                } else {
                    throw CommandError("unknown member \"" + name + "\" (dataKind, dataVersion, hashValue)");
                }
            } catch (const CommandError& error) {
                throw CommandError(where + ": " + error.what());
            }
        }
        value.push_back(entry);
    }
    DiagnosticDataDistributionBus::current()->publish(std::move(value));
    return nullptr;
}

Object::Ptr distributionReply(LocalBus&, const Object& command) {
    const auto mode = com::requiredText(command, "mode");
    const bool answer = mode == "answer";
    const bool error = mode == "error";
    if (!answer && !error && mode != "silent") {
        throw CommandError("unknown mode \"" + mode + "\" (answer, error or silent)");
    }
    for (const char* key : {"data", "diagReturnType"}) {
        if (command.has(key) && !answer) {
            throw CommandError(std::string("\"") + key + "\" belongs to mode \"answer\" only");
        }
    }
    if (command.has("text") && !error) {
        throw CommandError("\"text\" belongs to mode \"error\" only");
    }
    auto bus = DiagnosticDataDistributionBus::current();
    if (answer) {
        GetDiagnosticDataValuesOutput output;
        output.result.dataValues = bytesOf(com::requiredText(command, "data"));
        if (command.has("diagReturnType")) {
            output.diagReturnType = com::requiredInteger<std::uint32_t>(command, "diagReturnType");
        }
        bus->setReply(DiagnosticDataDistributionBus::Reply::kAnswer, std::move(output));
    } else if (error) {
        // The reason reaches the client's log: one short line of text.
        const auto text = com::requiredText(command, "text");
        if (text.empty() || text.size() > MAX_ERROR_TEXT ||
            std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; })) {
            throw CommandError("\"text\" must hold 1 to " + std::to_string(MAX_ERROR_TEXT) +
                               " characters and no control character");
        }
        bus->setReply(DiagnosticDataDistributionBus::Reply::kFail, {},
                      std::make_exception_ptr(std::runtime_error(text)));
    } else {
        bus->setReply(DiagnosticDataDistributionBus::Reply::kWait);
    }
    return nullptr;
}

}  // namespace

void registerDiagnosticSimulationCommands() {
    com::SimulationCommands::add({
        {"readDataIdentifier", {"did"}, &readDataIdentifier},
        {"routineStart", {"id1", "action1", "id2", "action2", "id3", "action3"}, nullptr, &routineStart},
        {"routineStop", {}, &routineStop},
        {"routineResults", {}, &routineResults},
        {"followMonitorActions", {}, nullptr, &followMonitorActions},
        {"distributionOffer", {}, &distributionOffer},
        {"distributionWithdraw", {}, &distributionWithdraw},
        {"distributionHash", {"records"}, &distributionHash},
        {"distributionReply", {"mode", "data", "diagReturnType", "text"}, &distributionReply},
    });
}

}  // namespace ara::diag::internal
