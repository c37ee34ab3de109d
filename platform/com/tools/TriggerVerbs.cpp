#include "TriggerVerbs.h"

#include "QevSimCommandLine.h"
#include "SimulationClient.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Parser.h>
#include <Poco/UUID.h>
#include <Poco/UUIDGenerator.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace ara::com::simulation {
namespace {

using Poco::JSON::Array;
using Poco::JSON::Object;

constexpr std::size_t MAX_NESTING = 16;
constexpr int EVENT_GROUPS = 10;
// A deletion is answered once the engine's core switched the notification off, or after its
// 10-s time-out.
constexpr std::chrono::seconds CALL_TIMEOUT(30);

std::string text(const Object::Ptr& object) {
    std::ostringstream out;
    object->stringify(out);
    return out.str();
}

Object::Ptr parsedObject(const std::string& json, const std::string& what) {
    Poco::Dynamic::Var parsed;
    try {
        Poco::JSON::Parser parser;
        parser.setDepth(MAX_NESTING);
        parsed = parser.parse(json);
    } catch (const Poco::Exception& error) {
        throw UsageError(what + " are no valid JSON: " + error.displayText());
    }
    if (parsed.type() != typeid(Object::Ptr)) {
        throw UsageError(what + " must be a JSON object");
    }
    return parsed.extract<Object::Ptr>();
}

Object::Ptr call(const std::string& method, const std::string& caller, const Object::Ptr& args) {
    auto object = QevSimCommandLine::newCommand("triggerCall");
    object->set("method", method);
    if (!caller.empty()) {
        object->set("as", caller);
    }
    object->set("args", args);
    return object;
}

/// The engine refused a command of the subscription.
class Refusal final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string randomKey() { return Poco::UUIDGenerator::defaultGenerator().createRandom().toString(); }

// --- interruption: SIGINT and SIGTERM end a subscription ---

std::atomic<int> interruptWriteFd{-1};

extern "C" void onInterrupt(int) {
    const int fd = interruptWriteFd.load();
    const char byte = 'i';
    const int saved = errno;
    if (fd >= 0 && ::write(fd, &byte, 1) < 0) {
    }
    errno = saved;
}

/// While it lives, SIGINT and SIGTERM make its descriptor readable instead of ending the tool.
class Interruption final {
public:
    Interruption() {
        if (::pipe2(fds_.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
            throw std::runtime_error("cannot make a pipe");
        }
        interruptWriteFd.store(fds_[1]);
        struct sigaction action {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, &previousInt_);
        ::sigaction(SIGTERM, &action, &previousTerm_);
    }
    ~Interruption() {
        ::sigaction(SIGINT, &previousInt_, nullptr);
        ::sigaction(SIGTERM, &previousTerm_, nullptr);
        interruptWriteFd.store(-1);
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    Interruption(const Interruption&) = delete;
    Interruption& operator=(const Interruption&) = delete;

    int fd() const { return fds_[0]; }

private:
    std::array<int, 2> fds_{};
    struct sigaction previousInt_ {};
    struct sigaction previousTerm_ {};
};

/// One subscription on one connection: listen, subscribe, pass on the events, unsubscribe.
class Follower final {
public:
    Follower(SimulationClient& client, const std::string& caller, const TriggerSubscription& subscription,
             std::ostream& out)
        : client_(client), caller_(caller), subscription_(subscription), out_(out) {}

    /// The subscription's answer; its events that came with it are kept for follow.
    Object::Ptr subscribe() {
        // Listening comes first, so that no event of the subscription is missed.
        auto listen = QevSimCommandLine::newCommand("triggerListen");
        Array::Ptr events = new Array;
        if (subscription_.elementKey) {
            for (int group = 1; group <= EVENT_GROUPS; ++group) {
                events->add(subscription_.resource + "Unicast" + std::to_string(group));
            }
        } else {
            events->add(subscription_.resource + "Multicast");
        }
        listen->set("events", events);
        exchange(listen);

        Object::Ptr args = new Object(Poco::JSON_PRESERVE_KEY_ORDER);
        args->set("clientKey", clientKey_);
        args->set("subscriptionKey", subscriptionKey_);
        if (subscription_.elementKey) {
            args->set("elementKey", *subscription_.elementKey);
        }
        return exchange(call(subscribeMethod(), caller_, args))->getObject("result");
    }

    /// Prints the subscription's events until interrupted.
    void follow(int interruptFd) {
        for (const auto& line : early_) {
            passOn(line);
        }
        early_.clear();
        while (const auto line = client_.nextLine(std::chrono::milliseconds(-1), interruptFd)) {
            passOn(*line);
        }
    }

    void unsubscribe() {
        Object::Ptr args = new Object(Poco::JSON_PRESERVE_KEY_ORDER);
        args->set("clientKey", clientKey_);
        args->set("subscriptionKey", subscriptionKey_);
        exchange(call("unsubscribe" + subscription_.resource, caller_, args));
    }

private:
    std::string subscribeMethod() const {
        return "subscribe" + subscription_.resource + (subscription_.elementKey ? "ByKey" : "");
    }

    /// Sends the command and returns its reply; the events that come first are kept. Throws
    /// Refusal when the engine refuses the command, std::runtime_error when it does not answer.
    Object::Ptr exchange(Object::Ptr command) {
        const int id = ++lastId_;
        command->set("id", id);
        client_.send(text(command));
        for (;;) {
            const auto line = *client_.nextLine(CALL_TIMEOUT);
            const auto reply = parse(line);
            if (reply && reply->has("event")) {
                early_.push_back(line);
            } else if (reply && reply->optValue<int>("id", 0) == id) {
                if (!reply->optValue<bool>("ok", false)) {
                    throw Refusal("refused: " + reply->optValue<std::string>("error", "no reason given"));
                }
                return reply;
            }
        }
    }

    /// Prints an event line of this subscription: an element-wide one carries its key.
    void passOn(const std::string& line) {
        const auto event = parse(line);
        if (!event || !event->has("event")) {
            return;
        }
        const auto sample = event->getObject("sample");
        if (subscription_.elementKey &&
            (!sample || sample->optValue<std::string>("subscriptionId", "") != subscriptionKey_)) {
            return;
        }
        out_ << line << std::endl;
    }

    static Object::Ptr parse(const std::string& line) {
        try {
            Poco::JSON::Parser parser;
            const auto parsed = parser.parse(line);
            if (parsed.type() == typeid(Object::Ptr)) {
                return parsed.extract<Object::Ptr>();
            }
        } catch (const Poco::Exception&) {
        }
        return nullptr;
    }

    SimulationClient& client_;
    const std::string caller_;
    const TriggerSubscription subscription_;
    std::ostream& out_;
    const std::string clientKey_ = randomKey();
    const std::string subscriptionKey_ = randomKey();
    int lastId_ = 0;
    std::vector<std::string> early_;
};

}  // namespace

bool TriggerVerbs::isTriggerVerb(const std::string& verb) { return verb == "trigger" || verb == "trigger-subscribe"; }

Object::Ptr TriggerVerbs::command(const std::vector<std::string>& words, const std::string& caller,
                                  std::optional<TriggerSubscription>& subscription) {
    if (words[0] == "trigger") {
        if (words.size() != 2 && words.size() != 3) {
            throw UsageError("usage: qev-sim [--as APPLICATION] trigger <method> ['<JSON object of the arguments>']");
        }
        return call(words[1], caller,
                    words.size() == 3 ? parsedObject(words[2], "the arguments") : Object::Ptr(new Object));
    }
    const char* form = "usage: qev-sim [--as APPLICATION] trigger-subscribe Notifications|Parameters [<element key>]";
    if ((words.size() != 2 && words.size() != 3) || (words[1] != "Notifications" && words[1] != "Parameters")) {
        throw UsageError(form);
    }
    TriggerSubscription wanted{words[1], std::nullopt};
    if (words.size() == 3) {
        Poco::UUID key;
        if (words[2].size() != 36 || !key.tryParse(words[2])) {
            throw UsageError("the element key must be a UUID text, as 6f1c0a32-…");
        }
        wanted.elementKey = words[2];
    }
    subscription = wanted;
    return nullptr;
}

int TriggerVerbs::subscribe(const std::string& socketPath, const std::string& caller,
                            const TriggerSubscription& subscription, std::ostream& out, std::ostream& error) {
    const Interruption interruption;
    SimulationClient client(socketPath);
    Follower follower(client, caller, subscription, out);
    Object::Ptr answer;
    try {
        answer = follower.subscribe();
    } catch (const Refusal& refusal) {
        error << "qev-sim: " << refusal.what() << std::endl;
        return QevSimCommandLine::REFUSED;
    }
    out << text(answer) << std::endl;
    const auto status = answer->getObject("answer");
    if (!status || status->optValue<int>("status", -1) != 0) {
        error << "qev-sim: the subscription was refused" << std::endl;
        return QevSimCommandLine::REFUSED;
    }
    follower.follow(interruption.fd());
    follower.unsubscribe();
    return QevSimCommandLine::ACCEPTED;
}

const char* TriggerVerbs::usage() {
    return "The engine's own TriggerNotification service, used as the application of --as:\n"
           "  trigger <method> ['<JSON object of the arguments>']\n"
           "                             call the method and print its answer, e.g.\n"
           "                             --as Tavik trigger createNotificationsElement\n"
           "                               '{\"request\":{\"clientId\":\"Tavik\",\"internalNotificationId\":1}}'\n"
           "  trigger-subscribe Notifications|Parameters [<element key>]\n"
           "                             subscribe to the resource (or one element of it) and print the\n"
           "                             answer, then each event as one JSON line until interrupted\n"
           "Arguments are named as in the service's method table; keys are UUID texts.\n";
}

}  // namespace ara::com::simulation
