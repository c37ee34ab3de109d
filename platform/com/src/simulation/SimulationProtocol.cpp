/*
 * Turns one text line into a simulation command, runs it against the local bus and gives back one
 * reply line. handle parses and checks the line (UTF-8, limited nesting, a JSON object), takes the
 * "id" early so that later errors still echo it, checks "v" and the allowed keys, then runs the
 * command from the built-in table or else the registry. A command with runOnConnection replies
 * through the connection's sink, and handle then returns an empty string; every other command is
 * answered from its returned result. Any std::exception becomes an error line. The built-in
 * commands offer, withdraw, push to, set Get replies for, and report on the fields of the
 * protocol's single instance.
 */
#include <ara/com/simulation/SimulationProtocol.h>

#include <ara/com/internal/LocalBus.h>
#include <ara/com/internal/ServiceInterface.h>
#include <ara/com/simulation/CommandError.h>
#include <ara/com/simulation/RecordCodec.h>
#include <ara/com/simulation/SimulationCommands.h>

#include "JsonText.h"

#include <Poco/Exception.h>
#include <Poco/JSONString.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

namespace ara::com::simulation {
namespace {

using internal::LocalBus;
using internal::ServiceInterface;
using Poco::Dynamic::Var;
using Poco::JSON::Array;
using Poco::JSON::Object;

// A command nests no deeper than its records' members; the limit keeps a hostile line from
// driving the parser's recursion.
constexpr std::size_t MAX_NESTING = 8;
// Upper bound, in bytes, for the "text" of a getReply command in error mode.
constexpr std::size_t MAX_ERROR_TEXT = 200;

// The returned reference points into the service table. An unknown name throws before any change
// is made.
const ServiceInterface& serviceNamed(const std::string& name) {
    const auto* service = internal::findServiceInterface(name);
    if (service == nullptr) {
        throw CommandError("unknown service " + quoted(name));
    }
    return *service;
}

void checkField(const ServiceInterface& service, const std::string& field) {
    if (service.findField(field) == nullptr) {
        throw CommandError("unknown field " + quoted(field) + " of " + service.name);
    }
}

/// "service": one service, or "all": true: every service, in table order.
std::vector<const ServiceInterface*> targetServices(const Object& command) {
    // Exactly one of the two keys must be present; giving both or neither throws. "all" must be
    // the boolean true, so "all": false and "all": 1 are both rejected.
    const bool all = command.has("all");
    if (all == command.has("service")) {
        throw CommandError("give either \"service\" or \"all\": true");
    }
    if (!all) {
        return {&serviceNamed(requiredText(command, "service"))};
    }
    const Var value = command.get("all");
    if (!value.isBoolean() || !value.extract<bool>()) {
        throw CommandError("\"all\" must be true");
    }
    std::vector<const ServiceInterface*> services;
    for (const auto& service : internal::knownServiceInterfaces()) {
        services.push_back(&service);
    }
    return services;
}

// Every command addresses the single instance SimulationProtocol::INSTANCE.
std::shared_ptr<internal::FieldChannel> channel(LocalBus& bus, const std::string& service, const std::string& field) {
    return bus.field(service, InstanceIdentifier(SimulationProtocol::INSTANCE), field);
}

// The whole target list is resolved before the first bus call, so an unknown service throws before
// anything is offered. If the bus throws partway through "all", services offered earlier in the
// loop stay offered.
Object::Ptr offer(LocalBus& bus, const Object& command) {
    for (const auto* service : targetServices(command)) {
        bus.offer(service->name, InstanceIdentifier(SimulationProtocol::INSTANCE));
    }
    return nullptr;
}

Object::Ptr withdraw(LocalBus& bus, const Object& command) {
    for (const auto* service : targetServices(command)) {
        bus.withdraw(service->name, InstanceIdentifier(SimulationProtocol::INSTANCE));
    }
    return nullptr;
}

// The records are decoded before the channel is touched, so a record that cannot be decoded throws
// before anything is published.
Object::Ptr push(LocalBus& bus, const Object& command) {
    const auto service = requiredText(command, "service");
    const auto field = requiredText(command, "field");
    const auto sample = RecordCodec::toSample(service, field, *requiredArray(command, "records"));
    channel(bus, service, field)->publish(sample.sample, sample.type);
    return nullptr;
}

// The reason of a failed Get reaches the client's log: one short line.
std::string errorText(const Object& command) {
    // The size is counted in bytes, so a multi-byte UTF-8 character counts as several; 200 ASCII
    // characters pass and 201 fail. C0 controls and DEL are rejected. Bytes from 0x80 up are
    // allowed, since the line has already been checked as UTF-8.
    auto text = requiredText(command, "text");
    if (text.empty() || text.size() > MAX_ERROR_TEXT) {
        throw CommandError("\"text\" must hold 1 to " + std::to_string(MAX_ERROR_TEXT) + " characters");
    }
    if (std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; })) {
        throw CommandError("\"text\" must not hold control characters");
    }
    return text;
}

// Every check runs before any channel changes: that the field exists, that the mode is valid, and
// that "records" or "text" is given only with its own mode. A failed check therefore leaves the
// previous Get behaviour in place.
Object::Ptr getReply(LocalBus& bus, const Object& command) {
    const auto service = requiredText(command, "service");
    const auto field = requiredText(command, "field");
    checkField(serviceNamed(service), field);
    const auto mode = requiredText(command, "mode");
    const bool answer = mode == "answer";
    const bool error = mode == "error";
    if (!answer && !error && mode != "silent") {
        throw CommandError("unknown mode " + quoted(mode) + " (answer, error or silent)");
    }
    if (command.has("records") && !answer) {
        throw CommandError("\"records\" belongs to mode \"answer\" only");
    }
    if (command.has("text") && !error) {
        throw CommandError("\"text\" belongs to mode \"error\" only");
    }
    if (answer) {
        // A Get reads the field's value: the answer becomes that value.
        const auto sample = RecordCodec::toSample(service, field, *requiredArray(command, "records"));
        auto target = channel(bus, service, field);
        target->publish(sample.sample, sample.type);
        target->setGetReply(internal::GetReply::kAnswerOnEventThread);
    } else if (error) {
        // errorText validates the text before setGetReply, so an invalid text leaves the channel
        // unchanged. The stored exception carries the text as its message.
        auto failure = std::make_exception_ptr(std::runtime_error(errorText(command)));
        channel(bus, service, field)->setGetReply(internal::GetReply::kFail, std::move(failure));
    } else {
        // Silent mode sets kDrop.
        channel(bus, service, field)->setGetReply(internal::GetReply::kDrop);
    }
    return nullptr;
}

// kNotSubscribed, and any value outside the enumerators, falls through to "not subscribed".
const char* stateName(SubscriptionState state) {
    switch (state) {
        case SubscriptionState::kSubscribed:
            return "subscribed";
        case SubscriptionState::kSubscriptionPending:
            return "pending";
        case SubscriptionState::kNotSubscribed:
            break;
    }
    return "not subscribed";
}

// The result has the form
// {"services":[{"name","offered","fields":[{"name","subscriptions":[…]}]}]}. "offered" is true
// only when INSTANCE is among the service's offered instances. Each field lists one state string
// per entry that its channel reports, in the channel's order.
Object::Ptr status(LocalBus& bus, const Object&) {
    Array::Ptr services = new Array;
    for (const auto& service : internal::knownServiceInterfaces()) {
        Object::Ptr entry = new Object(Poco::JSON_PRESERVE_KEY_ORDER);
        entry->set("name", service.name);
        const auto offered = bus.offeredInstances(service.name);
        entry->set("offered", std::find(offered.begin(), offered.end(),
                                         InstanceIdentifier(SimulationProtocol::INSTANCE)) != offered.end());
        Array::Ptr fields = new Array;
        for (const auto& field : service.fields) {
            Object::Ptr fieldEntry = new Object(Poco::JSON_PRESERVE_KEY_ORDER);
            fieldEntry->set("name", field.name);
            Array::Ptr subscriptions = new Array;
            for (const auto state : channel(bus, service.name, field.name)->subscriptionStates()) {
                subscriptions->add(std::string(stateName(state)));
            }
            fieldEntry->set("subscriptions", subscriptions);
            fields->add(fieldEntry);
        }
        entry->set("fields", fields);
        services->add(entry);
    }
    Object::Ptr result = new Object;
    result->set("services", services);
    return result;
}

// Each key set lists the keys a command accepts besides "v", "cmd" and "id"; checkKeys rejects any
// other key. "status" takes no keys of its own.
const std::vector<Command>& commands() {
    static const std::vector<Command> table = {
        {"offer", {"service", "all"}, &offer},
        {"withdraw", {"service", "all"}, &withdraw},
        {"push", {"service", "field", "records"}, &push},
        {"getReply", {"service", "field", "mode", "records", "text"}, &getReply},
        {"status", {}, &status},
    };
    return table;
}

// The numbers are normalised before parsing, so whole literals inside the 64-bit range arrive as
// integers. setDepth bounds the nesting. A top-level array or scalar is rejected after parsing.
Object::Ptr parseCommand(std::string_view line) {
    // JSON text is UTF-8; a line that is not never reaches the parser, so nothing of it can
    // come back in a reply.
    if (!json::isUtf8(line)) {
        throw CommandError("a command line must be UTF-8 text");
    }
    Var parsed;
    try {
        Poco::JSON::Parser parser;
        parser.setDepth(MAX_NESTING);
        parsed = parser.parse(json::normaliseNumbers(line));
    } catch (const Poco::Exception& error) {
        // The parser's message may quote a single byte of a multi-byte character.
        throw CommandError("malformed JSON: " + json::printableAscii(error.displayText()));
    }
    if (parsed.type() != typeid(Object::Ptr)) {
        throw CommandError("a command is a JSON object");
    }
    return parsed.extract<Object::Ptr>();
}

// "v" is optional. When it is present it must be an integer equal to VERSION. The boolean check
// keeps true, which could convert to 1, from passing, and "1" as a string fails the integer test.
void checkVersion(const Object& command) {
    if (!command.has("v")) {
        return;
    }
    const Var version = command.get("v");
    if (version.isBoolean() || !version.isInteger() || version.convert<std::int64_t>() != SimulationProtocol::VERSION) {
        throw CommandError("unsupported protocol version " + version.toString() + " (this engine speaks 1)");
    }
}

// The first key outside the allowed set throws, and the message names it together with the
// command.
void checkKeys(const Object& command, const std::string& name, const std::set<std::string>& keys) {
    for (const auto& key : command.getNames()) {
        if (key != "v" && key != "cmd" && key != "id" && keys.count(key) == 0) {
            throw CommandError("unknown key " + quoted(key) + " for command " + quoted(name));
        }
    }
}

/// A command of the built-in table or a registered one, its keys checked.
const Command& commandOf(const Object& command) {
    // "cmd" must be present and must be a string.
    const auto name = requiredText(command, "cmd");
    const auto& table = commands();
    const auto builtIn =
        std::find_if(table.begin(), table.end(), [&](const Command& candidate) { return name == candidate.name; });
    // The built-in table is searched first, so a registered command that has the same name as a
    // built-in one is never reached.
    const Command* found = builtIn != table.end() ? &*builtIn : SimulationCommands::find(name);
    if (found == nullptr) {
        throw CommandError("unknown command " + quoted(name));
    }
    checkKeys(command, name, found->keys);
    return *found;
}

// The key order is preserved, so "v" and, when given, "id" come first, followed by whatever fill
// adds. The id is echoed back as the JSON value it was, of any type.
std::string line(const std::optional<Var>& id, const std::function<void(Object&)>& fill) {
    Object reply(Poco::JSON_PRESERVE_KEY_ORDER);
    reply.set("v", SimulationProtocol::VERSION);
    if (id) {
        reply.set("id", *id);
    }
    fill(reply);
    std::ostringstream out;
    reply.stringify(out);  // compact: control characters are escaped, so the reply is one line
    // The fallback reply leaves out the id.
    if (!json::isUtf8(out.str())) {
        // Every text of a reply comes from a valid line or from this code; this never happens.
        return "{\"v\":" + std::to_string(SimulationProtocol::VERSION) +
               ",\"ok\":false,\"error\":\"the reply was no UTF-8 text\"}";
    }
    return out.str();
}

}  // namespace

// A null result gives a reply with no "result" key.
std::string replyLine(const std::optional<Var>& id, const Object::Ptr& result) {
    return line(id, [&](Object& reply) {
        reply.set("ok", true);
        if (result) {
            reply.set("result", result);
        }
    });
}

std::string errorLine(const std::optional<Var>& id, const std::string& error) {
    return line(id, [&](Object& reply) {
        reply.set("ok", false);
        reply.set("error", error);
    });
}

SimulationProtocol::SimulationProtocol(std::shared_ptr<internal::LocalBus> bus) : bus_(std::move(bus)) {}

std::string SimulationProtocol::handle(std::string_view line) { return handle(line, nullptr); }

// The id is taken straight after parsing, so failures in the version check, the key check or the
// run still echo it, while a line that fails to parse gets a reply without an id.
std::string SimulationProtocol::handle(std::string_view line, const std::shared_ptr<EventSink>& sink) {
    std::optional<Var> id;
    try {
        const auto command = parseCommand(line);
        if (command->has("id")) {
            id = command->get("id");
        }
        checkVersion(*command);
        const auto& handler = commandOf(*command);
        if (handler.runOnConnection != nullptr) {
            // handle(line) passes a null sink, so a command that needs a connection fails on that
            // overload with an error line.
            if (!sink) {
                throw CommandError(std::string("command ") + handler.name + " needs a connection of its own");
            }
            handler.runOnConnection(*command, CommandReply(id, sink), sink);
            // An empty return tells the caller that the reply goes, or will go, through the sink.
            return {};
        }
        return replyLine(id, handler.run(*bus_, *command));
    } catch (const std::exception& error) {
        // CommandError before anything changed; anything else is the bus refusing.
        return errorLine(id, error.what());
    }
}

}  // namespace ara::com::simulation
