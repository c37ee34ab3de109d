/*
 * Adds qev-sim's trigger and trigger-subscribe verbs. trigger becomes one triggerCall command sent
 * on the usual request path, while trigger-subscribe only checks its words into a
 * TriggerSubscription that main hands to TriggerVerbs::subscribe. subscribe runs a Follower on its
 * own SimulationClient in a fixed order: listen for the resource's events, call the subscribe
 * method, print its answer, relay events until the interruption descriptor fires, then
 * unsubscribe. The Follower numbers its commands from 1 and keeps event lines that arrive while it
 * waits for a reply, printing those before the live ones.
 */
#include "TriggerVerbs.h"

#include "Interruption.h"
#include "QevSimVerbs.h"
#include "SimulationClient.h"

#include <ara/com/simulation/SimulationChannel.h>

#include <Poco/JSON/Array.h>
#include <Poco/UUID.h>
#include <Poco/UUIDGenerator.h>

#include <chrono>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace ara::com::simulation {
namespace {

using Poco::JSON::Array;
using Poco::JSON::Object;

// The number of unicast event names a by-key subscription listens to, Unicast1 through Unicast10
// after the resource name.
constexpr int EVENT_GROUPS = 10;
// A deletion is answered once the engine's core switched the notification off, or after its
// 10-s time-out.
constexpr std::chrono::seconds CALL_TIMEOUT(30);
// A quiet subscription keeps its connection well within the channel's idle time-out.
constexpr auto KEEP_ALIVE = SimulationChannel::IDLE_TIMEOUT / 3;

/// The triggerCall command without its arguments.
Object::Ptr call(const std::string& method, const std::string& caller) {
    // With an empty caller no "as" member is set at all.
    auto object = protocolCommand("triggerCall");
    object->set("method", method);
    if (!caller.empty()) {
        object->set("as", caller);
    }
    return object;
}

Object::Ptr call(const std::string& method, const std::string& caller, const Object::Ptr& args) {
    auto object = call(method, caller);
    object->set("args", args);
    return object;
}

/// The engine refused a command of the subscription.
class Refusal final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Each Follower takes two such UUID texts, one for clientKey and one for subscriptionKey; passOn
// compares event samples against the latter.
std::string randomKey() { return Poco::UUIDGenerator::defaultGenerator().createRandom().toString(); }

/// One subscription on one connection: listen, subscribe, pass on the events, unsubscribe.
class Follower final {
public:
    // Keeps client and out by reference, so both must outlive the Follower, as they do in
    // TriggerVerbs::subscribe where all three share one scope.
    Follower(SimulationClient& client, const std::string& caller, const TriggerSubscription& subscription,
             std::ostream& out)
        : client_(client), caller_(caller), subscription_(subscription), out_(out) {}

    /// The subscription's answer; its events that came with it are kept for follow.
    Object::Ptr subscribe() {
        // Listening comes first, so that no event of the subscription is missed.
        auto listen = protocolCommand("triggerListen");
        Array::Ptr events = new Array;
        // For "Parameters" with an element key this lists ParametersUnicast1 to
        // ParametersUnicast10; without a key only ParametersMulticast.
        if (subscription_.elementKey) {
            for (int group = 1; group <= EVENT_GROUPS; ++group) {
                events->add(subscription_.resource + "Unicast" + std::to_string(group));
            }
        } else {
            events->add(subscription_.resource + "Multicast");
        }
        listen->set("events", events);
        exchange(listen);

        // Key order is preserved, so the arguments go out as clientKey, subscriptionKey and then
        // the optional elementKey.
        Object::Ptr args = new Object(Poco::JSON_PRESERVE_KEY_ORDER);
        args->set("clientKey", clientKey_);
        args->set("subscriptionKey", subscriptionKey_);
        if (subscription_.elementKey) {
            args->set("elementKey", *subscription_.elementKey);
        }
        // A reply with ok false has already thrown Refusal inside exchange; the caller still has
        // to check the status under answer in this result.
        return exchange(call(subscribeMethod(), caller_, args))->getObject("result");
    }

    /// Prints the subscription's events until interrupted.
    void follow(int interruptFd) {
        // Events kept during the listen and subscribe exchanges are printed first and then
        // dropped, so they are not printed twice.
        for (const auto& line : early_) {
            passOn(line);
        }
        early_.clear();
        client_.follow(interruptFd, KEEP_ALIVE, [this](const std::string& line) { passOn(line); });
    }

    void unsubscribe() {
        Object::Ptr args = new Object(Poco::JSON_PRESERVE_KEY_ORDER);
        args->set("clientKey", clientKey_);
        args->set("subscriptionKey", subscriptionKey_);
        // There is no ByKey form here: the same two keys that subscribe sent identify the
        // subscription, for the element form too.
        exchange(call("unsubscribe" + subscription_.resource, caller_, args));
    }

private:
    std::string subscribeMethod() const {
        // With a key, Notifications gives subscribeNotificationsByKey; without one, Parameters
        // gives subscribeParameters.
        return "subscribe" + subscription_.resource + (subscription_.elementKey ? "ByKey" : "");
    }

    /// Sends the command and returns its reply; the events that come first are kept. Throws
    /// Refusal when the engine refuses the command, std::runtime_error when it does not answer.
    Object::Ptr exchange(Object::Ptr command) {
        // Ids start at 1 on each Follower; a line whose id differs, or that does not parse as an
        // object, is skipped.
        const int id = ++lastId_;
        command->set("id", id);
        client_.send(protocolLine(*command));
        for (;;) {
            // Each wait gets the full CALL_TIMEOUT anew, so the time-out counts only silence, not
            // the total time until the matching reply.
            const auto line = client_.nextLine(CALL_TIMEOUT);
            if (!line) {
                throw std::runtime_error("no reply from the engine within " + std::to_string(CALL_TIMEOUT.count()) +
                                         " s");
            }
            const auto reply = objectOf(*line);
            if (reply && reply->has("event")) {
                early_.push_back(*line);
            } else if (reply && reply->optValue<int>("id", 0) == id) {
                // A reply without ok counts as a refusal, as does one with ok false; a missing
                // error text becomes "no reason given".
                if (!reply->optValue<bool>("ok", false)) {
                    throw Refusal("refused: " + reply->optValue<std::string>("error", "no reason given"));
                }
                return reply;
            }
        }
    }

    /// Prints an event line of this subscription: an element-wide one carries its key.
    void passOn(const std::string& line) {
        const auto event = objectOf(line);
        if (!event || !event->has("event")) {
            return;
        }
        const auto sample = event->getObject("sample");
        // For an element subscription only samples whose subscriptionId equals this Follower's
        // subscriptionKey are printed; events of a whole-resource subscription are all printed.
        if (subscription_.elementKey &&
            (!sample || sample->optValue<std::string>("subscriptionId", "") != subscriptionKey_)) {
            return;
        }
        out_ << line << std::endl;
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

// Takes the verb and the method, plus an optional arguments object; without it the arguments are
// the text {}.
void triggerCall(const std::vector<std::string>& words, QevSimCommandLine::Invocation& invocation) {
    if (words.size() != 2 && words.size() != 3) {
        usageOf("[--as APPLICATION] trigger <method> ['<JSON object of the arguments>']");
    }
    const auto args = words.size() == 3 ? typedJson(words[2], JsonKind::OBJECT, "the arguments", "a JSON object")
                                        : std::string("{}");
    invocation.command = withTyped(*call(words[1], invocation.caller), "args", args);
    // Prints the result as one JSON line; the reply wait is CALL_TIMEOUT, which leaves room for
    // the engine's own time-out on a deletion.
    invocation.show = [](const Object::Ptr& result) { return protocolLine(*result) + "\n"; };
    invocation.replyTimeout = CALL_TIMEOUT;
}

void triggerSubscribe(const std::vector<std::string>& words, QevSimCommandLine::Invocation& invocation) {
    const char* form = "[--as APPLICATION] trigger-subscribe Notifications|Parameters [<element key>]";
    if ((words.size() != 2 && words.size() != 3) || (words[1] != "Notifications" && words[1] != "Parameters")) {
        usageOf(form);
    }
    TriggerSubscription wanted{words[1], std::nullopt};
    if (words.size() == 3) {
        Poco::UUID key;
        // The 36-character check comes before tryParse, so only the hyphenated canonical text
        // passes.
        if (words[2].size() != 36 || !key.tryParse(words[2])) {
            throw UsageError("the element key must be a UUID text, as 6f1c0a32-…");
        }
        wanted.elementKey = words[2];
    }
    // No command is set: main sees the subscription and calls TriggerVerbs::subscribe instead of
    // sending a request.
    invocation.subscription = wanted;
}

}  // namespace

const std::vector<QevSimVerb>& triggerVerbs() {
    static const std::vector<QevSimVerb> verbs = {
        {"trigger",
         "  trigger <method> ['<JSON object of the arguments>']\n"
         "                             call a method of the engine's TriggerNotification service as the\n"
         "                             application of --as and print its answer, e.g.\n"
         "                             --as Tavik trigger createNotificationsElement\n"
         "                               '{\"request\":{\"clientId\":\"Tavik\",\"internalNotificationId\":1}}'\n"
         "                             (arguments named as in the service's method table, keys as UUID\n"
         "                             texts)\n",
         &triggerCall},
        {"trigger-subscribe",
         "  trigger-subscribe Notifications|Parameters [<element key>]\n"
         "                             subscribe to the resource (or one element of it) and print the\n"
         "                             answer, then each event as one JSON line until interrupted\n",
         &triggerSubscribe},
    };
    return verbs;
}

int TriggerVerbs::subscribe(const std::string& socketPath, const std::string& caller,
                            const TriggerSubscription& subscription, std::ostream& out, std::ostream& error) {
    // The interruption exists before the connection and the first command, so a signal during the
    // subscribe exchanges is still seen by follow.
    const Interruption interruption;
    SimulationClient client(socketPath);
    Follower follower(client, caller, subscription, out);
    Object::Ptr answer;
    try {
        // Only a refusal is handled here; a missing reply's std::runtime_error goes up to main,
        // which reports it with NOT_DELIVERED.
        answer = follower.subscribe();
    } catch (const Refusal& refusal) {
        error << "qev-sim: " << refusal.what() << std::endl;
        return QevSimCommandLine::REFUSED;
    }
    out << protocolLine(*answer) << std::endl;
    const auto status = answer->getObject("answer");
    // The subscription counts as accepted only when answer.status is 0; a missing answer, or a
    // missing status read as -1, is a refusal too.
    if (!status || status->optValue<int>("status", -1) != 0) {
        error << "qev-sim: the subscription was refused" << std::endl;
        return QevSimCommandLine::REFUSED;
    }
    follower.follow(interruption.fd());
    follower.unsubscribe();
    return QevSimCommandLine::ACCEPTED;
}

}  // namespace ara::com::simulation
