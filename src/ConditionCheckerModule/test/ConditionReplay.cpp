/*
 * Drives a fully wired condition checker module from a text script and returns one output line for
 * each call that reached the core. Impl builds and starts the module on a manual clock, whose
 * timer manager is wrapped so that each expiry is followed by a settle. run() turns each push,
 * timeout or advance line into a resource sample, a time-out event or a clock advance. settle()
 * then waits on a fence through the module's queue, and collect() formats the new core trace lines
 * as ON, OFF or PARAM lines carrying the clock time and their parameters. Across lines and calls
 * the harness keeps a fence counter, cursors into the core's trace and parameter lists, and uuid
 * labels.
 */
#include "ConditionReplay.h"

#include "ConditionCheckerModule/ConditionCheckerModuleGenerated.h"
#include "ConditionCheckerModule/ConditionCheckerServiceFactoryAraImpl.h"
#include "ConditionCheckerModule/testsupport/ConditionCheckerModuleProbe.h"
#include "ConditionCheckerModule/testsupport/FixedServiceConfiguration.h"
#include "ConditionCheckerModule/testsupport/PlatformClients.h"
#include "ConditionCheckerModule/testsupport/RecordingConditionMessageInterface.h"
#include "ConditionCheckerModule/testsupport/RecordingServiceStatusInterface.h"
#include "ConditionCheckerModule/testsupport/SwitchOnOffCheckerProbe.h"
#include "ConditionCheckerModule/testsupport/TraceText.h"

#include <kpx/services/VehicleServiceMacros.h>
#include <tq/testing/WrappingTimerManager.h>
#include <tq/testing/ManualTimerManager.h>
#include <tq/testing/WrappingTimerManager.h>
#include <tq/testing/TestLogging.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <stdexcept>

namespace qev::testing {
namespace {

using Resource = ConditionCheckerServiceResource;

// Only "true" and "false" are accepted as bool, and anything else throws. Strings are passed
// through unchanged. Floating types go through stof, signed types through stol, and all other
// types through stoull, each followed by a cast to T. Text that is not a number makes stof, stol
// or stoull throw std::invalid_argument.
template <typename T>
T parseValue(const std::string& text) {
    if constexpr (std::is_same_v<T, bool>) {
        if (text != "true" && text != "false") {
            throw std::invalid_argument("not a bool: " + text);
        }
        return text == "true";
    } else if constexpr (std::is_same_v<T, std::string>) {
        return text;
    } else if constexpr (std::is_floating_point_v<T>) {
        return std::stof(text);
    } else if constexpr (std::is_signed_v<T>) {
        return static_cast<T>(std::stol(text));
    } else {
        return static_cast<T>(std::stoull(text));
    }
}

// setMember(record, name, text): one overload per record type, from the service table.
#define VEHICLE_FIELD(Svc, svc, SVC, field, Field, FIELD, METHOD, methodId, resource) \
    [[maybe_unused]] void setMember(Svc##_##Field& record, const std::string& name, const std::string& text) {
// VehicleServices.def is expanded with these macros and VEHICLE_FIELD above. The result is one
// setMember overload per record type: a chain of name tests, where each match parses the text as
// that member's type and returns. VEHICLE_FIELD_END throws for a name that no member matched, then
// closes the function.
#define VEHICLE_MEMBER(Svc, field, Field, member, type, source) \
    if (name == #member) {                                      \
        record.member = parseValue<VEHICLE_TYPE_##type>(text);  \
        return;                                                 \
    }
#define VEHICLE_FIELD_END(Svc, field, Field)                                   \
    throw std::invalid_argument("no member " + name + " in " #Svc "_" #Field); \
    }
#include <kpx/services/VehicleServices.def>

// Searches the values 0 to count-1 in turn for one whose printed form equals name, so it finds
// only names that printed() produces. For example, "ODOMETRY" among the services gives value 30. A
// name that is not found throws.
template <typename Enum>
Enum byName(const std::string& name, std::size_t count) {
    for (std::size_t value = 0; value < count; ++value) {
        if (printed(static_cast<Enum>(value)) == name) {
            return static_cast<Enum>(value);
        }
    }
    throw std::invalid_argument("no such name: " + name);
}

// These match the fence used by settle(): method id 65535, with transaction ids counting up from
// 1000000.
constexpr tq::ServiceMethodId FENCE_METHOD = 65535;
constexpr std::uint32_t FIRST_FENCE = 1000000;

}  // namespace

class ConditionReplay::Impl {
public:
    // Wires the module in the same way as the wiring test, except for the clock. Construction
    // throws if the module does not initialize and start, so a ConditionReplay that exists always
    // has a running module.
    Impl() {
        module_->setLogger(tq::testing::makeLogger("CHEC"));
        module_->setTransactionIdGenerator(std::make_shared<tq::TransactionIdGenerator>());
        // Each timer expiry runs and is then followed by settle(), so the core calls it caused are
        // collected right away and stamped with the clock's time at that point.
        module_->setTimerManager(
            std::make_shared<tq::testing::WrappingTimerManager>(clock_, [this](const std::function<void()>& expiry) {
                expiry();
                settle();
            }));
        module_->setServiceFactory(std::make_shared<ConditionCheckerServiceFactoryAraImpl>());
        module_->setServiceConfigurationInterface(configuration_);
        module_->setConditionMessageInterface(core_);
        module_->setServiceStatusInterface(diagnosis_);
        // The switch-on/off checker reads the same manual clock, so its time-based decisions
        // follow the script's advance lines.
        SwitchOnOffCheckerProbe::setClock(ConditionCheckerModuleProbe::checker(*module_),
                                          [clock = clock_] { return clock->now(); });
        if (!module_->initialize() || !module_->start()) {
            throw std::runtime_error("the condition checker module does not start");
        }
    }

    ~Impl() {
        module_->stop();
        module_->shutdown();
        qev::testing::resetPlatformClients();  // they live on, for the next replay's module
        clock_->reset();                       // pending expiries refer to this harness
    }

    // Script lines are "push RESOURCE {member=value ...} ...", "timeout SERVICE STATUS" and
    // "advance MILLISECONDS". Names are the printed enum names. Any other non-empty line that does
    // not start with # throws.
    std::string run(const std::string& script) {
        std::istringstream lines(script);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string command;
            words >> command;
            if (command.empty() || command[0] == '#') {
                continue;
            }
            if (command == "push") {
                push(words);
            } else if (command == "timeout") {
                std::string service;
                std::string status;
                // Only the time-out kind is set, looked up among the first 4 tq::ServiceTimeout
                // values. The event's other fields stay at their defaults.
                words >> service >> status;
                tq::ServiceTimeoutEvent event;
                event.timeout = byName<tq::ServiceTimeout>(status, 4);
                module_->serviceTimeoutEvent(byName<ConditionCheckerService>(service, CONDITION_CHECKER_SERVICE_COUNT),
                                             event);
            } else if (command == "advance") {
                // The count starts negative, so a line with nothing after "advance" leaves it at
                // -1 and is rejected instead of being read as zero.
                long long milliseconds = -1;
                words >> milliseconds;
                if (milliseconds < 0) {
                    throw std::invalid_argument("advance needs milliseconds: " + line);
                }
                clock_->advance(std::chrono::milliseconds(milliseconds));
            } else {
                throw std::invalid_argument("not a replay line: " + line);
            }
            // Settling after every line means each line's output is collected before the next line
            // runs, with the clock time at that moment.
            settle();
        }
        // output_ is never cleared, so a later call to run() returns the earlier calls' lines as
        // well.
        std::string text;
        for (const auto& out : output_) {
            text += out + "\n";
        }
        return text;
    }

private:
    // Each {...} group after the resource name becomes one record, and its members are name=value
    // words with no spaces around the "=". For example, " {type=6 value=1} {type=3}" yields two
    // records. "{}" yields a default-constructed record, and a line without braces pushes an empty
    // vector.
    void push(std::istringstream& words) {
        std::string name;
        words >> name;
        std::string rest;
        std::getline(words, rest);
        const Resource resource = byName<Resource>(name, CONDITION_CHECKER_SERVICE_RESOURCE_COUNT);
        visitResource(resource, [&](auto tag) {
            using Record = typename decltype(tag)::Record;
            auto records = std::make_shared<std::vector<Record>>();
            // The scan runs from each '{' to the next '}', so a nested brace would end the group
            // early.
            for (std::size_t open = rest.find('{'); open != std::string::npos; open = rest.find('{', open + 1)) {
                const std::size_t close = rest.find('}', open);
                if (close == std::string::npos) {
                    throw std::invalid_argument("an element without its closing brace: " + rest);
                }
                Record record;
                std::istringstream members(rest.substr(open + 1, close - open - 1));
                std::string member;
                while (members >> member) {
                    const auto equals = member.find('=');
                    if (equals == std::string::npos) {
                        throw std::invalid_argument("not member=value: " + member);
                    }
                    setMember(record, member.substr(0, equals), member.substr(equals + 1));
                }
                records->push_back(record);
            }
            // The resource is only known at run time, so visitResource supplies it as a
            // compile-time tag for the templated call.
            module_->template serviceResourceDataReceived<decltype(tag)::resource>(records);
        });
    }

    /// Waits until the module has handled everything queued so far, then turns what reached
    /// the core since the last time into output lines.
    void settle() {
        // The fence works as in the wiring test: the module answers this error event with a
        // diagnosis line carrying the fence id. Seeing that line means everything queued before it
        // has been handled. If the line never appears, the replay throws.
        const std::uint32_t fence = FIRST_FENCE + fences_++;
        tq::ServiceErrorEvent event;
        event.methodId = FENCE_METHOD;
        module_->serviceErrorEvent(tq::TransactionId(fence), event);
        if (!diagnosis_->trace().waitFor("setServiceErrorStatus id=" + std::to_string(fence) +
                                         " (status=INITIAL_NO_INFORMATION serviceId=0 methodId=65535)")) {
            throw std::runtime_error("the condition checker module does not settle");
        }
        collect();
    }

    // The core's trace lines read "validateNotification id=5 0xa013 parameters=1",
    // "invalidateNotification id=5 0xa000" and "updateParameter id=5 0xa013/0".
    void collect() {
        // The whole trace and parameter list are fetched each time, but only the entries past
        // seenLines_ and seenParameters_ are turned into output.
        const auto lines = core_->trace().lines();
        const auto parameters = core_->parameters();
        const long long now =
            std::chrono::duration_cast<std::chrono::milliseconds>(clock_->now().time_since_epoch()).count();
        for (; seenLines_ < lines.size(); ++seenLines_) {
            std::istringstream words(lines[seenLines_]);
            std::string kind;
            std::string transactionId;
            std::string notification;
            std::string withParameters;
            words >> kind >> transactionId >> notification >> withParameters;
            const char* edge = kind == "validateNotification"     ? "ON"
                               : kind == "invalidateNotification" ? "OFF"
                               : kind == "updateParameter"        ? "PARAM"
                                                                  : nullptr;
            if (edge == nullptr || transactionId.rfind("id=", 0) != 0) {
                throw std::runtime_error("unexpected core call: " + lines[seenLines_]);
            }
            char head[64];
            // The notification is read as hex and printed as four upper-case hex digits. For
            // example, "validateNotification id=5 0xa013" at 1500 ms gives "ON 0xA013 tid=5
            // t=1500".
            std::snprintf(head, sizeof head, "%s 0x%04lX tid=%s t=%lld", edge, std::stoul(notification, nullptr, 16),
                          transactionId.substr(3).c_str(), now);
            std::string out = head;
            // An updateParameter call consumes one parameter, and a call with "parameters=N"
            // consumes N. Parameters are taken in order from the core's list, so it must line up
            // with the trace order, or at() throws.
            const std::size_t count = kind == "updateParameter" ? 1
                                      : withParameters.rfind("parameters=", 0) == 0
                                          ? std::stoul(withParameters.substr(11))
                                          : 0;
            for (std::size_t i = 0; i < count; ++i) {
                out += " " + parameterText(parameters.at(seenParameters_++));
            }
            output_.push_back(out);
        }
    }

    // Each parameter id gets a label 1, 2, 3 and so on, in order of first appearance. Because
    // emplace keeps an existing entry, a repeated id keeps its first label, e.g. "[0 #1 number=2.5
    // distance=100 unit=1]". The number, distance and unit are printed only when present.
    std::string parameterText(const Parameter& parameter) {
        const auto label = uuidLabels_.emplace(parameter.id, uuidLabels_.size() + 1).first->second;
        std::string text = "[" + std::to_string(parameter.position) + " #" + std::to_string(label);
        if (parameter.numberValue) {
            char number[32];
            std::snprintf(number, sizeof number, " number=%g", static_cast<double>(*parameter.numberValue));
            text += number;
        }
        if (parameter.distanceValue) {
            text += " distance=" + std::to_string(*parameter.distanceValue);
        }
        if (parameter.distanceUnit) {
            text += " unit=" + std::to_string(static_cast<unsigned>(*parameter.distanceUnit));
        }
        return text + "]";
    }

    // One object serves as both the module's timer source (wrapped) and the clock that collect()
    // stamps lines with.
    std::shared_ptr<tq::testing::ManualTimerManager> clock_ = std::make_shared<tq::testing::ManualTimerManager>();
    std::shared_ptr<RecordingConditionMessageInterface> core_ = std::make_shared<RecordingConditionMessageInterface>();
    std::shared_ptr<RecordingServiceStatusInterface> diagnosis_ = std::make_shared<RecordingServiceStatusInterface>();
    std::shared_ptr<FixedServiceConfiguration> configuration_ = FixedServiceConfiguration::withSilentClients();
    std::shared_ptr<ConditionCheckerModuleGenerated> module_ = std::make_shared<ConditionCheckerModuleGenerated>();
    std::uint32_t fences_ = 0;
    // These cursors mark how far the core's trace lines and parameters have already been turned
    // into output.
    std::size_t seenLines_ = 0;
    std::size_t seenParameters_ = 0;
    std::map<std::string, std::size_t> uuidLabels_;
    std::vector<std::string> output_;
};

// The module and its collaborators live in Impl, so they are created per ConditionReplay and torn
// down with it.
ConditionReplay::ConditionReplay() : impl_(std::make_unique<Impl>()) {}

ConditionReplay::~ConditionReplay() = default;

std::string ConditionReplay::run(const std::string& script) { return impl_->run(script); }

}  // namespace qev::testing
