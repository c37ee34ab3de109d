// The simulation commands of the offered TriggerNotification service: call one of its methods
// as an application, and listen to its events (see SimulationProtocol.h). The methods and the
// events are expanded from the service's tables, so every one of them is reachable by name.

#include "BuiltInCommands.h"
#include "TriggerNotificationJson.h"

#include <ara/com/internal/OfferedSkeletons.h>
#include <ara/com/internal/SkeletonCall.h>
#include <ara/com/simulation/CommandError.h>
#include <ara/com/simulation/SimulationProtocol.h>
#include <kpx/services/triggernotification/TriggerNotificationSkeleton.h>

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace ara::com::simulation {
namespace {

using Poco::JSON::Array;
using Poco::JSON::Object;
using Skeleton = kpx::services::triggernotification::skeleton::TriggerNotificationSkeleton;
using triggernotification::fromJson;
using triggernotification::toJson;

/// Runs action on the offered TriggerNotification skeleton; throws CommandError when none is
/// offered.
void withSkeleton(const std::function<void(Skeleton&)>& action) {
    // withOffered returns false when no skeleton is offered under the service name, which becomes
    // the CommandError; the reference dynamic_cast throws std::bad_cast if the offered object is
    // not this skeleton type.
    if (!internal::OfferedSkeletons::withOffered(Skeleton::kServiceName, [&](internal::SkeletonBase& base) {
            action(dynamic_cast<Skeleton&>(base));
        })) {
        throw CommandError("the TriggerNotification service is not offered");
    }
}

// --- triggerCall ---

/// "(request, extParams)" as the argument names.
std::vector<std::string> argumentNames(const char* list) {
    // Trace: "(request, extParams)" has its comma turned into a space and its parentheses dropped,
    // giving "request  extParams", which splits on whitespace into {request, extParams}; "()"
    // gives no names.
    std::string text(list);
    std::replace(text.begin(), text.end(), ',', ' ');
    text.erase(std::remove(text.begin(), text.end(), '('), text.end());
    text.erase(std::remove(text.begin(), text.end(), ')'), text.end());
    std::istringstream words(text);
    std::vector<std::string> names;
    for (std::string name; words >> name;) {
        names.push_back(name);
    }
    return names;
}

/// Reads the method's arguments by name; extParams may be left out.
template <class... Params, std::size_t... I>
std::tuple<std::decay_t<Params>...> readArguments(const Object& args, const std::vector<std::string>& names,
                                                  std::index_sequence<I...>) {
    // Every given key must be one of the names, so a misspelt argument is refused before any value
    // is read.
    for (const auto& given : args.getNames()) {
        if (std::find(names.begin(), names.end(), given) == names.end()) {
            throw CommandError("unknown argument \"" + given + "\"");
        }
    }
    // Default-constructed, so an omitted extParams keeps its default value.
    std::tuple<std::decay_t<Params>...> arguments;
    const auto read = [&](const std::string& name, auto& value) {
        if (args.has(name)) {
            fromJson(args.get(name), value, "args." + name);
        } else if (name != "extParams") {
            throw CommandError("missing argument \"" + name + "\"");
        }
    };
    (read(names[I], std::get<I>(arguments)), ...);
    return arguments;
}

using Invoke = void (*)(const Object& args, const std::vector<std::string>& names, const std::string& caller,
                        const CommandReply& reply);

/// Calls the method with the arguments read from args and replies with its answer when it comes.
template <class Output, class... Params>
void invoke(ara::core::Future<Output> (Skeleton::*method)(Params...), const Object& args,
            const std::vector<std::string>& names, const std::string& caller, const CommandReply& reply) {
    // Arguments are read first, so a bad argument throws before anything is queued on the
    // skeleton.
    auto arguments = readArguments<Params...>(args, names, std::index_sequence_for<Params...>{});
    ara::core::Future<Output> answer;
    withSkeleton([&](Skeleton& skeleton) { answer = internal::queueCall(skeleton, method, std::move(arguments), caller); });
    // The continuation holds its own copy of reply because it may run after this function returns,
    // on the thread that answers.
    answer.then([reply](ara::core::Future<Output> answered) {
        try {
            // get rethrows a failed call's exception, which becomes a failure reply instead of
            // escaping the continuation.
            const auto output = answered.get();
            // Key order is kept so the reply lists answer before extParams.
            Object::Ptr result = new Object(Poco::JSON_PRESERVE_KEY_ORDER);
            result->set("answer", toJson(output.answer));
            result->set("extParams", toJson(output.extParams));
            reply.succeed(result);
        } catch (const std::exception& error) {
            reply.fail(std::string("the method gave no answer: ") + error.what());
        }
    });
}

// One row per method of TriggerNotificationMethods.def: its name, its stringised parameter list
// for argumentNames, and a captureless lambda turned into a function pointer.
struct Method {
    const char* name;
    const char* arguments;
    Invoke invoke;
};

const std::vector<Method>& methods() {
    // Built once on first use; each TN_METHOD row binds the skeleton member of the same name.
    static const std::vector<Method> table = {
#define TN_METHOD(name, answer, parameters, arguments)                                                    \
    {#name, #arguments, [](const Object& args, const std::vector<std::string>& names, const std::string& caller, \
                           const CommandReply& reply) { invoke(&Skeleton::name, args, names, caller, reply); }},
#include <kpx/services/triggernotification/TriggerNotificationMethods.def>
    };
    return table;
}

void triggerCall(const Object& command, const CommandReply& reply, const std::shared_ptr<EventSink>&) {
    const auto name = requiredText(command, "method");
    const auto& table = methods();
    // Exact, case-sensitive match against the table's names.
    const auto method = std::find_if(table.begin(), table.end(), [&](const Method& m) { return name == m.name; });
    if (method == table.end()) {
        throw CommandError("unknown method \"" + name + "\" of TriggerNotification");
    }
    // Without "as" the call is queued with an empty caller.
    const auto caller = command.has("as") ? requiredText(command, "as") : std::string();
    // An absent "args" reads as an empty object, so a method whose only parameter is extParams
    // needs none.
    Object::Ptr args = new Object;
    if (command.has("args")) {
        // An array, text or number here is refused before getObject is tried.
        if (command.get("args").type() != typeid(Object::Ptr)) {
            throw CommandError("\"args\" must be an object of the method's arguments");
        }
        args = command.getObject("args");
    }
    method->invoke(*args, argumentNames(method->arguments), caller, reply);
}

// --- triggerListen ---

using Listen = void (*)(Skeleton& skeleton, const std::string& name, const std::weak_ptr<EventSink>& sink);

/// Writes every sample of the event to the sink, while the sink lives.
template <class Sample>
void listen(Skeleton::Event<Sample>& event, const std::string& name, const std::weak_ptr<EventSink>& sink) {
    // The observer holds only a weak reference, so it does not keep the sink alive; once the sink
    // is gone, samples are dropped.
    event.addObserver(
        [name, sink](const Sample& sample) {
            if (const auto target = sink.lock()) {
                auto line = eventObject(name);
                line->set("sample", toJson(sample));
                target->send(lineOf(*line));
            }
        },
        sink);
}

// One row per event: the name a client listens by and the function that subscribes to the matching
// skeleton member.
struct Event {
    const char* name;
    Listen listen;
};

const std::vector<Event>& events() {
    // For each resource R, TN_RESOURCE adds "RMulticast" bound to s.RMulticast, then
    // TN_UNICAST_GROUPS adds, for each group G, "RUnicastG" bound to s.RUnicastG, so names and
    // members are pasted from the same tokens.
    static const std::vector<Event> table = {
#define TN_UNICAST_EVENT(resource, payload, group)                                                       \
    {#resource "Unicast" #group, [](Skeleton& s, const std::string& n, const std::weak_ptr<EventSink>& sink) { \
         listen(s.resource##Unicast##group, n, sink);                                                    \
     }},
#define TN_RESOURCE(resource, payload)                                                                       \
    {#resource "Multicast",                                                                                  \
     [](Skeleton& s, const std::string& n, const std::weak_ptr<EventSink>& sink) { listen(s.resource##Multicast, n, sink); }}, \
        TN_UNICAST_GROUPS(TN_UNICAST_EVENT, resource, payload)
#include <kpx/services/triggernotification/TriggerNotificationEvents.def>
#undef TN_UNICAST_EVENT
    };
    return table;
}

void triggerListen(const Object& command, const CommandReply& reply, const std::shared_ptr<EventSink>& sink) {
    // A missing or non-array "events" comes back null.
    const auto names = command.getArray("events");
    if (!names || names->size() == 0) {
        throw CommandError("\"events\" must be a non-empty array of event names");
    }
    std::vector<const Event*> chosen;
    Array::Ptr listened = new Array;
    // All names are resolved before any subscription, so one unknown name leaves nothing listened;
    // a repeated name is subscribed once per mention.
    for (std::size_t i = 0; i < names->size(); ++i) {
        const auto name = names->get(static_cast<unsigned>(i));
        const auto& table = events();
        const auto event = std::find_if(table.begin(), table.end(), [&](const Event& e) {
            // A non-string entry never matches and is reported through its toString form.
            return name.isString() && name.extract<std::string>() == e.name;
        });
        if (event == table.end()) {
            throw CommandError("unknown event \"" + name.toString() + "\" of TriggerNotification");
        }
        chosen.push_back(&*event);
        listened->add(std::string(event->name));
    }
    withSkeleton([&](Skeleton& skeleton) {
        // The reply goes before the first sample.
        Object::Ptr result = new Object;
        result->set("events", listened);
        reply.succeed(result);
        for (const auto* event : chosen) {
            // Each sample line carries the event's table name.
            event->listen(skeleton, event->name, sink);
        }
    });
}

}  // namespace

// Both handlers throw CommandError for bad input; triggerCall also fails through reply when the
// call itself gives no answer.
std::vector<Command> triggerNotificationCommands() {
    return {
        {"triggerCall", {"method", "as", "args"}, nullptr, &triggerCall},
        {"triggerListen", {"events"}, nullptr, &triggerListen},
    };
}

}  // namespace ara::com::simulation
