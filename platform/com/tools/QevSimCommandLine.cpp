/*
 * Turns qev-sim's command-line words into one protocol line for the engine, and reads the engine's
 * replies back into outcomes. parse strips leading --socket and --as options, then looks the first
 * word up in the verb families in order. The matching verb's builder fills the Invocation with the
 * command line and, for some verbs, a function that renders the reply's result. Builders start
 * from protocolCommand and check word counts through expectWords and usageOf. JSON arguments go
 * through typedJson, which validates them with JsonSyntax before withTyped splices them into the
 * line verbatim.
 */
#include "QevSimCommandLine.h"

#include "JsonSyntax.h"
#include "QevSimVerbs.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Parser.h>
#include <Poco/JSONString.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace ara::com::simulation {
namespace {

using Poco::JSON::Object;

constexpr std::size_t MAX_NESTING = 8;
constexpr int PROTOCOL_VERSION = 1;

// The polled service whose Get answers the odometry verb sets.
constexpr const char* ODOMETRY_SERVICE = "Odometry";
constexpr const char* ODOMETRY_FIELD = "speeds";

std::string records(const std::string& text) {
    // A records argument must be valid JSON whose first non-space byte is '['; its elements are
    // not checked here.
    return typedJson(text, JsonKind::ARRAY, "the records",
                     "a JSON array of objects, as '[{\"type\":1,\"value\":1}]'");
}

void offerOrWithdraw(const std::vector<std::string>& words, QevSimCommandLine::Invocation& invocation) {
    // One builder serves both verbs; the first word picks the command name and the usage shown.
    const bool offer = words[0] == "offer";
    expectWords(words, 2, offer ? "offer <Service>|--all" : "withdraw <Service>|--all");
    auto object = protocolCommand(offer ? "offer" : "withdraw");
    // "--all" sets all to true instead of naming a service.
    if (words[1] == "--all") {
        object->set("all", true);
    } else {
        object->set("service", words[1]);
    }
    invocation.command = protocolLine(*object);
}

void push(const std::vector<std::string>& words, QevSimCommandLine::Invocation& invocation) {
    expectWords(words, 4, "push <Service> <field> '<JSON array of records>'");
    auto object = protocolCommand("push");
    object->set("service", words[1]);
    object->set("field", words[2]);
    // The records go in as raw JSON text after the other members, not as a string value.
    invocation.command = withTyped(*object, "records", records(words[3]));
}

void odometry(const std::vector<std::string>& words, QevSimCommandLine::Invocation& invocation) {
    const char* form = "odometry answer '<JSON array of records>'|error '<text>'|silent";
    // words[1] is read below, so fewer than two words are refused before any per-mode check.
    if (words.size() < 2) {
        usageOf(form);
    }
    auto object = protocolCommand("getReply");
    object->set("service", std::string(ODOMETRY_SERVICE));
    object->set("field", std::string(ODOMETRY_FIELD));
    object->set("mode", words[1]);
    // answer and error each take a third word (records, or the error text as a plain string), and
    // silent takes none. Any other mode is a usage error; usageOf throws before a line is built,
    // even though mode was already set.
    if (words[1] == "answer") {
        expectWords(words, 3, form);
        invocation.command = withTyped(*object, "records", records(words[2]));
        return;
    }
    if (words[1] == "error") {
        expectWords(words, 3, form);
        object->set("text", words[2]);
    } else if (words[1] == "silent") {
        expectWords(words, 2, form);
    } else {
        usageOf(form);
    }
    invocation.command = protocolLine(*object);
}

// One line per service: its name, whether it is offered, and per field the subscription state
// of each proxy bound to it.
std::string statusText(const Object::Ptr& result) {
    std::ostringstream out;
    // A missing result or services array is an error interpret reports. A service or field entry
    // that is not an object is skipped.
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
        // Names are padded to 24 columns so the states line up; a longer name is kept whole and
        // shifts its row right.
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
            // A field with no subscription states prints "no proxy"; otherwise each proxy's state
            // is printed, separated by commas.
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

void status(const std::vector<std::string>& words, QevSimCommandLine::Invocation& invocation) {
    expectWords(words, 1, "status");
    invocation.command = protocolLine(*protocolCommand("status"));
    // Of this file's verbs only status sets show, so only its reply's result is printed, through
    // statusText.
    invocation.show = &statusText;
}

const std::vector<const std::vector<QevSimVerb>*>& families() {
    // This order is both parse's lookup order and the order of the help text; when two families
    // share a name, the earlier family wins.
    static const std::vector<const std::vector<QevSimVerb>*> all = {&vehicleServiceVerbs(), &diagnosisVerbs(),
                                                                     &triggerVerbs()};
    return all;
}

}  // namespace

// Any parse fault, or a value that is not an object, gives null, which interpret treats as
// unreadable and interpretEvent ignores.
Object::Ptr objectOf(const std::string& line) {
    try {
        Poco::JSON::Parser parser;
        parser.setDepth(MAX_NESTING * 2);
        const auto parsed = parser.parse(line);
        if (parsed.type() == typeid(Object::Ptr)) {
            return parsed.extract<Object::Ptr>();
        }
    } catch (const Poco::Exception&) {
    }
    return nullptr;
}

const std::vector<QevSimVerb>& vehicleServiceVerbs() {
    static const std::vector<QevSimVerb> verbs = {
        {"offer", "  offer <Service>|--all      offer the service (or every service)\n", &offerOrWithdraw},
        {"withdraw", "  withdraw <Service>|--all   withdraw it again\n", &offerOrWithdraw},
        {"push",
         "  push <Service> <field> '<JSON array of records>'\n"
         "                             publish the field's complete new value, e.g.\n"
         "                             push EmergencyAssist notifications '[{\"type\":1,\"value\":1}]'\n",
         &push},
        {"odometry",
         "  odometry answer '<JSON array of records>'|error '<text>'|silent\n"
         "                             how every later Get of Odometry's speeds is answered\n",
         &odometry},
        {"status", "  status                     offered services and each field's subscription state\n", &status},
    };
    return verbs;
}

Object::Ptr protocolCommand(const char* name) {
    // Key order is kept, so v and cmd lead the line and later members follow in the order the
    // builders set them.
    Object::Ptr object = new Object(Poco::JSON_PRESERVE_KEY_ORDER);
    object->set("v", PROTOCOL_VERSION);
    object->set("cmd", std::string(name));
    return object;
}

std::string typedJson(const std::string& text, JsonKind kind, const std::string& what, const std::string& form) {
    if (const auto fault = JsonSyntax::firstFault(text, MAX_NESTING)) {
        throw JsonArgumentError(what + " are no valid JSON: " + *fault);
    }
    // firstFault has already refused an empty or all-space text, so a non-space byte exists and
    // opening is a valid index.
    const auto opening = text.find_first_not_of(" \t\n\r");
    if (text[opening] != (kind == JsonKind::ARRAY ? '[' : '{')) {
        throw JsonArgumentError(what + " must be " + form);
    }
    // A line break can only be white space between tokens here: the command stays one line.
    std::string line = text;
    std::replace_if(line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return line;
}

std::string withTyped(const Object& object, const char* key, const std::string& typed) {
    std::string text = protocolLine(object);
    // The object always holds v and cmd, so its text ends in '}' and a ',' before the new key is
    // always right: the records land after the last member, just before the brace.
    text.pop_back();  // its closing brace
    return text + ",\"" + key + "\":" + typed + "}";
}

std::string protocolLine(const Object& object) {
    std::ostringstream out;
    object.stringify(out);
    return out.str();
}

void usageOf(const char* form) { throw UsageError(std::string("usage: qev-sim ") + form); }

// The count includes the verb itself; push with service, field and records is four words.
void expectWords(const std::vector<std::string>& words, std::size_t count, const char* form) {
    if (words.size() != count) {
        usageOf(form);
    }
}

std::uint64_t numberArgument(const std::string& text, std::uint64_t largest, const char* what) {
    // Only 0x or 0X followed by at least one more character is hexadecimal. "0x" alone is read as
    // decimal and refused for its 'x'.
    const bool hexadecimal = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hexadecimal ? text.substr(2) : text;
    const char* allowed = hexadecimal ? "0123456789abcdefABCDEF" : "0123456789";
    // Checking the characters first refuses signs, spaces and empty text, which strtoull would
    // otherwise skip or accept.
    if (digits.empty() || digits.find_first_not_of(allowed) != std::string::npos) {
        throw UsageError(std::string(what) + " must be a whole number (decimal or 0x hexadecimal): " + text);
    }
    errno = 0;
    const unsigned long long value = std::strtoull(digits.c_str(), nullptr, hexadecimal ? 16 : 10);
    // errno was cleared above, so ERANGE means the digits overflowed unsigned long long. E.g.
    // "0x1F" gives 31, while "256" is refused when largest is 255.
    if (errno == ERANGE || value > largest) {
        throw UsageError(std::string(what) + " must be at most " + std::to_string(largest) + ": " + text);
    }
    return value;
}

QevSimCommandLine::Invocation QevSimCommandLine::parse(const std::vector<std::string>& arguments) {
    Invocation invocation;
    std::vector<std::string> words = arguments;
    // Options may come in any order and repeat, the last value winning, but only before the verb;
    // a missing or empty value is refused.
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
    for (const auto* family : families()) {
        for (const auto& verb : *family) {
            // The first verb whose name matches builds the invocation. Its builder may throw
            // UsageError or, for a JSON argument, JsonArgumentError.
            if (words[0] == verb.name) {
                verb.build(words, invocation);
                return invocation;
            }
        }
    }
    throw UsageError("unknown command \"" + words[0] + "\"; try qev-sim --help");
}

QevSimCommandLine::Outcome QevSimCommandLine::interpret(const Invocation& invocation, const std::string& reply) {
    const auto object = objectOf(reply);
    // A reply that cannot be read as an object with an ok member counts as not delivered rather
    // than refused.
    if (!object || !object->has("ok")) {
        return {NOT_DELIVERED, "", "the engine's reply is unreadable: " + reply};
    }
    if (!object->optValue<bool>("ok", false)) {
        return {REFUSED, "", "refused: " + object->optValue<std::string>("error", "no reason given")};
    }
    if (!invocation.show) {
        return {ACCEPTED, "", ""};
    }
    // A result the show function cannot render, such as a status reply without services, is also
    // reported as not delivered.
    try {
        return {ACCEPTED, invocation.show(object->getObject("result")), ""};
    } catch (const std::exception& error) {
        return {NOT_DELIVERED, "", error.what()};
    }
}

std::string QevSimCommandLine::interpretEvent(const Invocation& invocation, const std::string& line) {
    const auto object = objectOf(line);
    // Unreadable lines, lines without an event member and invocations that show no events print
    // nothing; so does a rendering that throws.
    if (!invocation.showEvent || !object || !object->has("event")) {
        return "";
    }
    try {
        return invocation.showEvent(*object);
    } catch (const std::exception&) {
        return "";
    }
}

std::string QevSimCommandLine::usage() {
    std::string text =
        "usage: qev-sim [--socket PATH] [--as APPLICATION] COMMAND\n"
        "Plays the vehicle services and the diagnostic side of a running engine through its\n"
        "simulation channel, and uses its TriggerNotification service as the application of --as.\n"
        "\n";
    // Each family's help lines are joined, with a blank line after every family.
    for (const auto* family : families()) {
        for (const auto& verb : *family) {
            text += verb.help;
        }
        text += "\n";
    }
    text +=
        "Service and field names as the service interfaces write them; each record is an object\n"
        "of the field's members (leave a member out to make it absent). Numbers are decimal or\n"
        "0x hexadecimal. The socket is PATH, else the platform setting ARA_SIM_SOCKET, else\n"
        "/tmp/qev-sim-<uid>.sock. A command that follows something prints until interrupted.\n"
        "Exit code 0 once the engine accepted the command, 1 when it refused it or a JSON argument\n"
        "is malformed or of the wrong kind, 2 when qev-sim refused the rest of the command line,\n"
        "found no engine, lost the connection, or had no reply within 10 s (30 s for trigger and\n"
        "trigger-subscribe).\n";
    return text;
}

}  // namespace ara::com::simulation
