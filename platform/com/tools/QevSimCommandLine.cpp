#include "QevSimCommandLine.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/JSONString.h>

#include <algorithm>
#include <sstream>

namespace ara::com::simulation {
namespace {

using Poco::JSON::Array;
using Poco::JSON::Object;

constexpr std::size_t MAX_NESTING = 8;
constexpr int PROTOCOL_VERSION = 1;

// The polled service whose Get answers the odometry verb sets.
constexpr const char* ODOMETRY_SERVICE = "Odometry";
constexpr const char* ODOMETRY_FIELD = "speeds";

Array::Ptr records(const std::string& text) {
    Poco::Dynamic::Var parsed;
    try {
        Poco::JSON::Parser parser;
        parser.setDepth(MAX_NESTING);
        parsed = parser.parse(text);
    } catch (const Poco::Exception& error) {
        throw UsageError("the records are no valid JSON: " + error.displayText());
    }
    if (parsed.type() != typeid(Array::Ptr)) {
        throw UsageError("the records must be a JSON array of objects, as '[{\"type\":1,\"value\":1}]'");
    }
    return parsed.extract<Array::Ptr>();
}

Object::Ptr command(const char* name) { return QevSimCommandLine::newCommand(name); }

void expectCount(const std::vector<std::string>& words, std::size_t count, const char* form) {
    if (words.size() != count) {
        throw UsageError(std::string("usage: qev-sim ") + form);
    }
}

Object::Ptr offerOrWithdraw(const std::vector<std::string>& words) {
    const bool offer = words[0] == "offer";
    expectCount(words, 2, offer ? "offer <Service>|--all" : "withdraw <Service>|--all");
    auto object = command(offer ? "offer" : "withdraw");
    if (words[1] == "--all") {
        object->set("all", true);
    } else {
        object->set("service", words[1]);
    }
    return object;
}

Object::Ptr push(const std::vector<std::string>& words) {
    expectCount(words, 4, "push <Service> <field> '<JSON array of records>'");
    auto object = command("push");
    object->set("service", words[1]);
    object->set("field", words[2]);
    object->set("records", records(words[3]));
    return object;
}

Object::Ptr odometry(const std::vector<std::string>& words) {
    const char* form = "odometry answer '<JSON array of records>'|error '<text>'|silent";
    if (words.size() < 2) {
        throw UsageError(std::string("usage: qev-sim ") + form);
    }
    auto object = command("getReply");
    object->set("service", std::string(ODOMETRY_SERVICE));
    object->set("field", std::string(ODOMETRY_FIELD));
    object->set("mode", words[1]);
    if (words[1] == "answer") {
        expectCount(words, 3, form);
        object->set("records", records(words[2]));
    } else if (words[1] == "error") {
        expectCount(words, 3, form);
        object->set("text", words[2]);
    } else if (words[1] == "silent") {
        expectCount(words, 2, form);
    } else {
        throw UsageError(std::string("usage: qev-sim ") + form);
    }
    return object;
}

std::string line(const Object::Ptr& object) {
    std::ostringstream out;
    object->stringify(out);
    return out.str();
}

// One line per service: its name, whether it is offered, and per field the subscription state
// of each proxy bound to it.
std::string statusText(const Object::Ptr& result) {
    std::ostringstream out;
    const auto services = result ? result->getArray("services") : nullptr;
    if (!services) {
        throw std::runtime_error("the engine's status reply holds no services");
    }
    for (std::size_t i = 0; i < services->size(); ++i) {
        const auto service = services->getObject(static_cast<unsigned int>(i));
        if (!service) {
            continue;
        }
        std::string name = service->optValue<std::string>("name", "?");
        name.resize(std::max<std::size_t>(name.size(), 24), ' ');
        out << name << (service->optValue<bool>("offered", false) ? "offered    " : "not offered");
        const auto fields = service->getArray("fields");
        for (std::size_t f = 0; fields && f < fields->size(); ++f) {
            const auto field = fields->getObject(static_cast<unsigned int>(f));
            if (!field) {
                continue;
            }
            out << "  " << field->optValue<std::string>("name", "?") << ": ";
            const auto states = field->getArray("subscriptions");
            if (!states || states->size() == 0) {
                out << "no proxy";
            }
            for (std::size_t s = 0; states && s < states->size(); ++s) {
                out << (s > 0 ? "," : "") << states->getElement<std::string>(static_cast<unsigned int>(s));
            }
        }
        out << "\n";
    }
    return out.str();
}

}  // namespace

QevSimCommandLine::Invocation QevSimCommandLine::parse(const std::vector<std::string>& arguments) {
    Invocation invocation;
    std::vector<std::string> words = arguments;
    while (!words.empty() && (words[0] == "--socket" || words[0] == "--as")) {
        if (words.size() < 2 || words[1].empty()) {
            throw UsageError(words[0] == "--socket" ? "--socket needs a path" : "--as needs an application name");
        }
        (words[0] == "--socket" ? invocation.socketPath : invocation.caller) = words[1];
        words.erase(words.begin(), words.begin() + 2);
    }
    if (words.empty()) {
        throw UsageError("no command given; try qev-sim --help");
    }
    const std::string& verb = words[0];
    Object::Ptr object;
    if (verb == "offer" || verb == "withdraw") {
        object = offerOrWithdraw(words);
    } else if (verb == "push") {
        object = push(words);
    } else if (verb == "odometry") {
        object = odometry(words);
    } else if (verb == "status") {
        expectCount(words, 1, "status");
        object = command("status");
        invocation.showStatus = true;
    } else if (TriggerVerbs::isTriggerVerb(verb)) {
        object = TriggerVerbs::command(words, invocation.caller, invocation.subscription);
        invocation.showResult = true;
        if (!object) {
            return invocation;
        }
    } else {
        throw UsageError("unknown command \"" + verb + "\"; try qev-sim --help");
    }
    invocation.command = line(object);
    return invocation;
}

QevSimCommandLine::Outcome QevSimCommandLine::interpret(const Invocation& invocation, const std::string& reply) {
    Object::Ptr object;
    try {
        Poco::JSON::Parser parser;
        const auto parsed = parser.parse(reply);
        if (parsed.type() == typeid(Object::Ptr)) {
            object = parsed.extract<Object::Ptr>();
        }
    } catch (const Poco::Exception&) {
    }
    if (!object || !object->has("ok")) {
        return {NOT_DELIVERED, "", "the engine's reply is unreadable: " + reply};
    }
    if (!object->optValue<bool>("ok", false)) {
        return {REFUSED, "", "refused: " + object->optValue<std::string>("error", "no reason given")};
    }
    if (invocation.showResult) {
        return {ACCEPTED, line(object->getObject("result")) + "\n", ""};
    }
    if (!invocation.showStatus) {
        return {ACCEPTED, "", ""};
    }
    try {
        return {ACCEPTED, statusText(object->getObject("result")), ""};
    } catch (const std::exception& error) {
        return {NOT_DELIVERED, "", error.what()};
    }
}

Object::Ptr QevSimCommandLine::newCommand(const char* name) {
    Object::Ptr object = new Object(Poco::JSON_PRESERVE_KEY_ORDER);
    object->set("v", PROTOCOL_VERSION);
    object->set("cmd", std::string(name));
    return object;
}

const char* QevSimCommandLine::usage() {
    return "usage: qev-sim [--socket PATH] [--as APPLICATION] COMMAND\n"
           "Plays the vehicle services of a running engine through its simulation channel.\n"
           "\n"
           "  offer <Service>|--all      offer the service (or every service)\n"
           "  withdraw <Service>|--all   withdraw it again\n"
           "  push <Service> <field> '<JSON array of records>'\n"
           "                             publish the field's complete new value, e.g.\n"
           "                             push EmergencyAssist notifications '[{\"type\":1,\"value\":1}]'\n"
           "  odometry answer '<JSON array of records>'|error '<text>'|silent\n"
           "                             how every later Get of Odometry's speeds is answered\n"
           "  status                     offered services and each field's subscription state\n"
           "\n"
           "Service and field names as the service interfaces write them; each record is an object\n"
           "of the field's members (leave a member out to make it absent). The socket is PATH, else\n"
           "the platform setting ARA_SIM_SOCKET, else /tmp/qev-sim-<uid>.sock.\n"
           "Exit code 0 once the engine accepted the command, 1 when it refused it, 2 when the\n"
           "command never reached it.\n";
}

}  // namespace ara::com::simulation
