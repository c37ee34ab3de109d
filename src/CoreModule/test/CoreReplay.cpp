/*
 * Drives a real core module from a line-based script and collects a readable trace of what the
 * core sends out. The constructor wires the core to a persistency module as its catalogue, to a
 * Configuration wrapper that can add permanent deactivations, and to one Receiver for both output
 * kinds. Its timers run on a manual clock, wrapped so that each expiry is marked and settled.
 * run() marks each command line with its line number and simulated time, and execute() turns it
 * into one core call with the line number as transaction id. settle() then waits until the queue
 * is worked through and copies new CORE log records into the trace.
 */
#include "CoreReplay.h"

#include "CoreModule/CoreModuleImpl.h"
#include "CoreModule/testsupport/RecordingCoreReceiver.h"
#include "CoreModule/testsupport/TraceText.h"
#include "PersistencyModule/PersistencyModuleImpl.h"

#include <tq/testing/ManualTimerManager.h>
#include <tq/testing/TestLogging.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>

namespace qev::testing {

namespace {

// How long a settle waits for the core's answer before the replay fails.
constexpr auto ANSWER_DEADLINE = std::chrono::seconds(10);
// Ids the core's queue draws itself (timer expiries) start here, apart from the line numbers.
constexpr std::uint32_t FIRST_DRAWN_ID = 1000;

// Base 0 accepts decimal, 0x-prefixed hex and leading-zero octal, so "0xA064" gives 41060 and
// "300" gives 300. Text that is not a number throws from std::stoul.
unsigned int number(const std::string& text) {
    return static_cast<unsigned int>(std::stoul(text, nullptr, 0));
}

// Splits on any whitespace; a blank line gives an empty vector.
std::vector<std::string> split(const std::string& line) {
    std::istringstream words(line);
    std::vector<std::string> result;
    for (std::string word; words >> word;) {
        result.push_back(word);
    }
    return result;
}

// "<pos>=<text>" as a text parameter of the notification.
Parameter textParameter(unsigned int notificationId, const std::string& assignment) {
    // Only the first '=' splits, so the text value may itself contain '='. The part before it must
    // be a number, or number() throws. For example "0=Anna" gives position 0, name p0 and text
    // Anna.
    const auto equals = assignment.find('=');
    if (equals == std::string::npos) {
        throw std::invalid_argument("parameter without '=': " + assignment);
    }
    const auto position = assignment.substr(0, equals);
    Parameter parameter;
    parameter.notificationId = notificationId;
    parameter.id = trace::label(notificationId) + "-" + position;
    parameter.name = "p" + position;
    parameter.position = number(position);
    parameter.textValue = assignment.substr(equals + 1);
    return parameter;
}

}  // namespace

// Records like its base; the replay's own PROVIDE_ZUNO_SERVICE requests, which tell it that
// the core has worked through its queue, are counted instead.
class CoreReplay::Receiver : public RecordingCoreReceiver {
public:
    // Instead of recording a line, counts the answer under the lock and wakes all waiters after
    // releasing it. The caller's id is returned unchanged.
    tq::TransactionId provideService(tq::TransactionId id) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++answered_;
        }
        answer_.notify_all();
        return id;
    }

    // Returns false if fewer than `count` answers arrived within ANSWER_DEADLINE.
    bool waitForAnswer(std::uint64_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return answer_.wait_for(lock, ANSWER_DEADLINE, [&] { return answered_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable answer_;
    std::uint64_t answered_ = 0;
};

// The compiled-in configuration, with the permanent deactivations a script adds.
class CoreReplay::Configuration : public QevConfigurationInterface {
public:
    explicit Configuration(std::shared_ptr<QevConfigurationInterface> compiledIn)
        : compiledIn_(std::move(compiledIn)) {}

    // Ids a script deactivated are checked first, under the lock. All other ids fall through to
    // the compiled-in configuration.
    bool checkIfNotificationIsPermanentlyDeactivated(unsigned id) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (deactivated_.count(id) != 0) {
                return true;
            }
        }
        return compiledIn_->checkIfNotificationIsPermanentlyDeactivated(id);
    }
    std::vector<std::string> getSupportedChannelTypeNames() override {
        return compiledIn_->getSupportedChannelTypeNames();
    }
    // Takes effect for every check the core makes after this call.
    void deactivate(unsigned id) {
        std::lock_guard<std::mutex> lock(mutex_);
        deactivated_.insert(id);
    }

private:
    std::shared_ptr<QevConfigurationInterface> compiledIn_;
    std::mutex mutex_;
    std::set<unsigned> deactivated_;
};

// Only records of level warning and above are captured.
CoreReplay::CoreReplay()
    : logs_(ara::log::LogLevel::kWarn),
      clock_(std::make_shared<tq::testing::ManualTimerManager>()),
      origin_(clock_->now()),
      // Every expiry is followed by a wait for the core to work through what it caused, before
      // the next due timer fires: a timer the core stops meanwhile never fires.
      timers_(std::make_shared<tq::testing::WrappingTimerManager>(clock_,
                                                                  [this](const std::function<void()>& expiry) {
                                                                      // Each expiry gets its own trace line with the
                                                                      // milliseconds since the replay began.
                                                                      receiver_->mark("> @" + now() + " ms timer");
                                                                      expiry();
                                                                      // Settling after each expiry means that a timer
                                                                      // stopped by what this expiry caused has already
                                                                      // been cancelled before the clock fires the next
                                                                      // one.
                                                                      settle();
                                                                  })),
      ids_(std::make_shared<tq::TransactionIdGenerator>()),
      persistency_(std::make_shared<PersistencyModuleImpl>()),
      receiver_(std::make_shared<Receiver>()),
      core_(std::make_shared<CoreModuleImpl>([clock = clock_] { return clock->now(); })) {
    persistency_->setLogger(tq::testing::makeLogger("PERS"));
    core_->setLogger(tq::testing::makeLogger("CORE"));
    logs_.setThreshold(ara::log::LogLevel::kWarn);
    if (!persistency_->initialize()) {
        throw std::runtime_error("configuration module did not initialise");
    }
    // The configuration interface is obtained through lock(), and the wrapper keeps it alive for
    // as long as the replay exists.
    configuration_ = std::make_shared<Configuration>(persistency_->getQevNotificationConfigurationInterface().lock());
    // Ids the core draws itself start at 1000. They stay apart from the script line numbers that
    // commands use as ids.
    ids_->setCurrentTransactionId(FIRST_DRAWN_ID);

    core_->setTransactionIdGenerator(ids_);
    core_->setTimerManager(timers_);
    core_->addNotificationTriggerResultInterface(receiver_);
    core_->setNotificationCreationInterface(persistency_->getNotificationCreationInterface());
    core_->setQevConfiguationInterface(configuration_);
    core_->addObjectOutputMessageInterface(receiver_);
    // All references are set before initialize(), which the tests elsewhere show depends on them.
    // A failure in either step aborts construction.
    if (!core_->initialize() || !core_->start()) {
        throw std::runtime_error("core module did not start");
    }
}

CoreReplay::~CoreReplay() {
    core_->stop();
}

// Milliseconds of simulated time since the replay was built, as text.
std::string CoreReplay::now() const {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(clock_->now() - origin_).count());
}

// Each call raises the expected answer count by one and throws if the answer is late. logsSeen_
// ensures each CORE record is added to the trace only once, indented and prefixed with its level
// word. Its text is passed through withLabels first.
void CoreReplay::settle() {
    core_->provideZunoService();
    if (!receiver_->waitForAnswer(++settleRequests_)) {
        throw std::runtime_error("the core did not work through its queue in time");
    }
    const auto records = logs_.records();
    for (; logsSeen_ < records.size(); ++logsSeen_) {
        const auto& record = records[logsSeen_];
        if (record.context == "CORE") {
            receiver_->mark(std::string("  ") + ara::log::levelWord(record.level) + ": " +
                            receiver_->withLabels(record.text));
        }
    }
}

std::vector<std::string> CoreReplay::trace() const {
    return receiver_->lines();
}

// `before` remembers where this run's lines begin in the trace. `number` counts every line, blank
// and comment lines included, so transaction ids equal script line numbers. A line whose first
// word starts with '#' is skipped.
std::vector<std::string> CoreReplay::run(const std::string& script) {
    const auto before = receiver_->lines().size();
    std::istringstream lines(script);
    unsigned int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        const auto words = split(line);
        if (words.empty() || words.front().front() == '#') {
            continue;
        }
        std::string command;
        // Rejoins the words with single spaces, so the trace shows the command without its
        // original spacing.
        for (const auto& word : words) {
            command += (command.empty() ? "" : " ") + word;
        }
        receiver_->mark("> [" + std::to_string(number) + "] @" + now() + " ms " + command);
        execute(number, words);
        settle();
    }
    auto added = receiver_->lines();
    // Drops the lines that were already in the trace, returning only what this script added.
    added.erase(added.begin(), added.begin() + static_cast<std::ptrdiff_t>(before));
    return added;
}

void CoreReplay::execute(unsigned int line, const std::vector<std::string>& words) {
    // The script line number serves as the transaction id of the command's request.
    const tq::TransactionId id(line);
    const auto& command = words.front();
    // A missing argument throws with the line number rather than reading past the words.
    const auto argument = [&](std::size_t index) -> const std::string& {
        if (index >= words.size()) {
            throw std::invalid_argument("missing argument in line " + std::to_string(line));
        }
        return words[index];
    };

    if (command == "channeltypes") {
        std::vector<ChannelType> channelTypes;
        for (std::size_t i = 1; i < words.size(); ++i) {
            // Each named type gets the uuid name-uuid, which channel commands rely on.
            channelTypes.emplace_back(words[i] + "-uuid", words[i]);
        }
        core_->createChanneltypes(id, std::move(channelTypes));
    } else if (command == "channel") {
        auto channel = std::make_shared<Channel>();
        channel->setUuid(argument(1) + "-uuid");
        channel->setName(argument(1));
        channel->setChannelTypeUuid(argument(2) + "-uuid");
        // Active unless the optional fourth word is exactly "inactive".
        channel->setActive(words.size() < 4 || words[3] != "inactive");
        core_->createChannel(id, std::move(channel));
    } else if (command == "switch") {
        // Only "on" activates; any other word deactivates.
        core_->setChannelIsActive(id, argument(1) + "-uuid", argument(2) == "on");
    } else if (command == "busy") {
        core_->setChannelBusyPrio(id, argument(1) + "-uuid", number(argument(2)));
    } else if (command == "validate") {
        const auto notificationId = number(argument(1));
        std::vector<Parameter> parameters;
        for (std::size_t i = 2; i < words.size(); ++i) {
            parameters.push_back(textParameter(notificationId, words[i]));
        }
        // Without parameters the overload that takes no vector is used.
        if (parameters.empty()) {
            core_->validateNotification(id, notificationId);
        } else {
            core_->validateNotification(id, notificationId, parameters);
        }
    } else if (command == "parameter") {
        auto parameter = textParameter(number(argument(1)), argument(2));
        core_->updateParameter(id, parameter);
    } else if (command == "invalidate") {
        core_->invalidateNotification(id, number(argument(1)));
    } else if (command == "started") {
        // The optional third word says how many milliseconds ago the presentation started; a
        // missing one means now.
        const auto ago = std::chrono::milliseconds(words.size() > 2 ? number(words[2]) : 0);
        core_->presentationStarted(id, number(argument(1)), clock_->now() - ago);
    } else if (command == "confirm") {
        // The notification uuid is looked up in the receiver by notification id, so the
        // notification must already have been reported there.
        core_->setNotificationConfirmed(id, receiver_->uuidOf(number(argument(1))), ConfirmationPromise::NONE);
    } else if (command == "advance") {
        // Advancing fires every due timer through the wrapper, and each of them settles before the
        // next fires.
        clock_->advance(std::chrono::milliseconds(number(argument(1))));
    } else if (command == "permanently-deactivated") {
        configuration_->deactivate(number(argument(1)));
    } else {
        // Any other command throws with line number and command.
        throw std::invalid_argument("unknown command in line " + std::to_string(line) + ": " + command);
    }
}

}  // namespace qev::testing
