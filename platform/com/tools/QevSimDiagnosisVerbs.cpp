// qev-sim's diagnostic verbs: a tester's reads of the data identifiers and uses of routine
// 0x0318, the monitors' actions as the diagnostic event manager receives them, a client's view
// of the DiagnosticNotification lists, and the platform's DiagnosticDataDistribution service.

#include "QevSimVerbs.h"

#include <ara/com/internal/ServiceInterface.h>

#include <Poco/JSON/Array.h>

#include <cstdio>
#include <sstream>

namespace ara::com::simulation {
namespace {

using Poco::JSON::Array;
using Poco::JSON::Object;
using Invocation = QevSimCommandLine::Invocation;

// Values sent for the routine entries that the command line leaves out.
constexpr std::uint16_t NO_ENTRY = 0xFFFF;
constexpr std::uint8_t NO_ACTION = 0;
constexpr std::uint16_t DISTRIBUTION_SERVICE_ID = 0x8001;

// Zero-pads to at least `digits` hex digits after "0x" (5 with 2 gives "0x05"); a wider value
// prints all of its digits.
std::string hex(std::uint64_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

/// A data identifier's record layout: what one record of it holds.
struct Layout {
    std::uint16_t id;
    const char* title;
    bool methodId;  // service id, [method id,] 16 address bytes, port

    // 2 bytes of service id, 16 of address and 2 of port make 20; the method id adds 2 more,
    // giving 22.
    std::size_t recordSize() const { return methodId ? 22 : 20; }
};

// did accepts only these identifiers; any other number is a usage error.
constexpr Layout LAYOUTS[] = {
    {0x1183, "missing services", false},
    {0x1184, "service methods in error", true},
    {0x1185, "service methods with implausible values", true},
};

// The distribution id is checked before the known interfaces. An id found in neither prints as
// "?".
std::string serviceName(std::uint16_t id) {
    if (id == DISTRIBUTION_SERVICE_ID) {
        return "DiagnosticDataDistribution";
    }
    for (const auto& service : internal::knownServiceInterfaces()) {
        if (service.serviceId == id) {
            return service.name;
        }
    }
    return "?";
}

// Reads two characters at a time as one hex byte; a last odd character is not read.
std::vector<std::uint8_t> bytesOf(const std::string& hexText) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hexText.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hexText.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

/// The records of a data identifier, one line each, decoded by its layout.
std::string identifierText(const Layout& layout, const Object::Ptr& result) {
    // A runtime_error here is the way show reports a result it cannot read.
    if (!result || !result->has("count") || !result->has("data")) {
        throw std::runtime_error("the engine's data identifier reply holds no count and data");
    }
    const auto count = result->getValue<unsigned>("count");
    const auto bytes = bytesOf(result->getValue<std::string>("data"));
    std::ostringstream out;
    out << hex(layout.id, 4) << " " << layout.title << ": " << count << "\n";
    // Reads two bytes big-endian, high byte first.
    const auto word = [&](std::size_t at) { return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]); };
    std::size_t at = 0;
    // Only whole records are decoded: with 0x1184 (22 bytes each) and 50 data bytes, two records
    // are shown, at ends at 44 and the remaining 6 bytes are reported as left over.
    for (; at + layout.recordSize() <= bytes.size(); at += layout.recordSize()) {
        const auto service = word(at);
        out << "  " << hex(service, 4) << " " << serviceName(service);
        std::size_t next = at + 2;
        if (layout.methodId) {
            out << "  method " << word(next);
            next += 2;
        }
        out << "  address ";
        for (std::size_t i = 0; i < 16; ++i) {
            // substr(2) strips "0x", so the 16 address bytes print as 32 hex digits in a row.
            out << hex(bytes[next + i], 2).substr(2);
        }
        out << "  port " << word(next + 16) << "\n";
    }
    if (at < bytes.size()) {
        out << "  " << bytes.size() - at << " bytes left over\n";
    }
    // count is the engine's total and can exceed what fits in data: with count 3 and two decoded
    // records, the text ends with "(1 more not sent)".
    const std::size_t shown = at / layout.recordSize();
    if (count > shown) {
        out << "  (" << count - shown << " more not sent)\n";
    }
    return out.str();
}

void did(const std::vector<std::string>& words, Invocation& invocation) {
    const char* form = "did 0x1183|0x1184|0x1185";
    expectWords(words, 2, form);
    // The number is range-checked to 16 bits first and then looked up among LAYOUTS, so a valid
    // but unlisted id gets the usage text.
    const auto id = numberArgument(words[1], 0xFFFF, "the data identifier");
    const auto* layout = std::find_if(std::begin(LAYOUTS), std::end(LAYOUTS),
                                      [id](const Layout& candidate) { return candidate.id == id; });
    if (layout == std::end(LAYOUTS)) {
        usageOf(form);
    }
    auto object = protocolCommand("readDataIdentifier");
    object->set("did", static_cast<unsigned>(id));
    invocation.command = protocolLine(*object);
    // The layout is captured as a copy, so show does not depend on the iterator from the lookup.
    invocation.show = [layout = *layout](const Object::Ptr& result) { return identifierText(layout, result); };
}

void routine(const std::vector<std::string>& words, Invocation& invocation) {
    const char* form = "routine start <id> <action> [<id> <action> [<id> <action>]]|stop|results";
    if (words.size() < 2) {
        usageOf(form);
    }
    if (words[1] == "start") {
        // The words are the verb, "start" and one to three id/action pairs, which allows only 4, 6
        // or 8 words.
        if (words.size() < 4 || words.size() > 8 || words.size() % 2 != 0) {
            usageOf(form);
        }
        auto object = protocolCommand("routineStart");
        // All three entry slots are always sent: "routine start 5 1" sends id1 5, action1 1, and
        // id2, id3 0xFFFF with action2, action3 0.
        for (std::size_t entry = 0; entry < 3; ++entry) {
            const std::size_t at = 2 + 2 * entry;
            const bool given = at < words.size();
            const auto suffix = std::to_string(entry + 1);
            object->set("id" + suffix,
                        static_cast<unsigned>(given ? numberArgument(words[at], 0xFFFF, "a notification id") : NO_ENTRY));
            object->set("action" + suffix,
                        static_cast<unsigned>(given ? numberArgument(words[at + 1], 0xFF, "an action") : NO_ACTION));
        }
        invocation.command = protocolLine(*object);
    } else if (words[1] == "stop") {
        expectWords(words, 2, form);
        invocation.command = protocolLine(*protocolCommand("routineStop"));
    } else if (words[1] == "results") {
        expectWords(words, 2, form);
        invocation.command = protocolLine(*protocolCommand("routineResults"));
        invocation.show = [](const Object::Ptr& result) {
            if (!result || !result->has("routineStatus")) {
                throw std::runtime_error("the engine's routine reply holds no status");
            }
            return "routine 0x0318 status " + hex(result->getValue<unsigned>("routineStatus"), 2) + "\n";
        };
    } else {
        usageOf(form);
    }
}

// Only showEvent is set, so the reply to followMonitorActions shows nothing and each later
// monitorAction event shows one line.
void monitors(const std::vector<std::string>& words, Invocation& invocation) {
    expectWords(words, 1, "monitors");
    invocation.command = protocolLine(*protocolCommand("followMonitorActions"));
    invocation.showEvent = [](const Object& event) {
        // Any other event kind gives an empty text.
        if (event.optValue<std::string>("event", "") != "monitorAction") {
            return std::string();
        }
        return event.optValue<std::string>("monitor", "?") + " " + event.optValue<std::string>("action", "?") + "\n";
    };
}

/// The three lists on one line: "active: 42576 (0xA650)  filtered: -  history: 42576 (0xA650)".
std::string listsText(const Array::Ptr& lists) {
    if (!lists) {
        throw std::runtime_error("the engine's reply holds no lists");
    }
    static const char* const NAMES[] = {"active", "filtered", "history"};
    std::ostringstream out;
    // Entries that are not objects are skipped. Names come from listId, not from the position in
    // the array.
    for (std::size_t i = 0; i < lists->size(); ++i) {
        const auto list = lists->getObject(static_cast<unsigned int>(i));
        if (!list) {
            continue;
        }
        out << (i > 0 ? "  " : "");
        const auto id = list->optValue<int>("listId", -1);
        // listId 0 to 2 maps to a name, another number prints as "list <n>" and a missing one as
        // "list ?".
        if (id >= 0 && id < 3) {
            out << NAMES[id] << ":";
        } else {
            out << "list " << (id < 0 ? std::string("?") : std::to_string(id)) << ":";
        }
        const auto ids = list->getArray("notificationIds");
        // An empty or missing notificationIds array prints "-".
        if (!ids || ids->size() == 0) {
            out << " -";
        }
        for (std::size_t n = 0; ids && n < ids->size(); ++n) {
            const auto notification = ids->getElement<std::int32_t>(static_cast<unsigned int>(n));
            out << " " << notification << " (" << hex(static_cast<std::uint32_t>(notification), 4) << ")";
        }
    }
    out << "\n";
    return out.str();
}

void notifications(const std::vector<std::string>& words, Invocation& invocation) {
    const char* form = "notifications [--follow]";
    if (words.size() > 2 || (words.size() == 2 && words[1] != "--follow")) {
        usageOf(form);
    }
    // The word check above guarantees that two words means "--follow".
    const bool follow = words.size() == 2;
    invocation.command = protocolLine(*protocolCommand(follow ? "followNotifications" : "notifications"));
    // The reply and, when following, each notifications event go through listsText, so both look
    // the same.
    invocation.show = [](const Object::Ptr& result) { return listsText(result ? result->getArray("lists") : nullptr); };
    if (follow) {
        invocation.showEvent = [](const Object& event) {
            return event.optValue<std::string>("event", "") == "notifications" ? listsText(event.getArray("lists"))
                                                                               : std::string();
        };
    }
}

void distribution(const std::vector<std::string>& words, Invocation& invocation) {
    const char* form = "distribution offer|withdraw|hash <n>|answer <hex bytes> [<diagReturnType>]|error '<text>'|silent";
    if (words.size() < 2) {
        usageOf(form);
    }
    const auto& what = words[1];
    // offer and withdraw take no further words and send a command with no keys of its own.
    if (what == "offer" || what == "withdraw") {
        expectWords(words, 2, form);
        invocation.command = protocolLine(*protocolCommand(what == "offer" ? "distributionOffer" : "distributionWithdraw"));
        return;
    }
    if (what == "hash") {
        expectWords(words, 3, form);
        // Key order is kept so the line carries dataKind before hashValue. The hash may use the
        // full 64-bit range.
        Object::Ptr adaptation = new Object(Poco::JSON_PRESERVE_KEY_ORDER);
        adaptation->set("dataKind", 0);
        adaptation->set("hashValue", numberArgument(words[2], UINT64_MAX, "the hash"));
        Array::Ptr records = new Array;
        records->add(adaptation);
        auto object = protocolCommand("distributionHash");
        object->set("records", records);
        invocation.command = protocolLine(*object);
        return;
    }
    auto object = protocolCommand("distributionReply");
    // The verb word itself goes out as mode; a word other than answer, error or silent gets the
    // usage text, and usageOf throws before any command is set.
    object->set("mode", what);
    if (what == "answer") {
        if (words.size() != 3 && words.size() != 4) {
            usageOf(form);
        }
        // The hex bytes are passed on as a string without being checked here.
        object->set("data", words[2]);
        if (words.size() == 4) {
            object->set("diagReturnType", numberArgument(words[3], UINT32_MAX, "the diagReturnType"));
        }
    } else if (what == "error") {
        expectWords(words, 3, form);
        object->set("text", words[2]);
    } else if (what == "silent") {
        expectWords(words, 2, form);
    } else {
        usageOf(form);
    }
    invocation.command = protocolLine(*object);
}

}  // namespace

// The table is built once, on the first call. Each help entry follows QevSimVerb's form: lines
// that start with two blanks and end with a line break.
const std::vector<QevSimVerb>& diagnosisVerbs() {
    static const std::vector<QevSimVerb> verbs = {
        {"did",
         "  did 0x1183|0x1184|0x1185\n"
         "                             read a data identifier and show its records decoded\n",
         &did},
        {"routine",
         "  routine start <id> <action> [<id> <action> [<id> <action>]]\n"
         "                             start routine 0x0318: action 1 switches the notification on,\n"
         "                             0 off (entries left out are 0xFFFF, no entry)\n"
         "  routine stop|results       stop it, or read its result byte\n",
         &routine},
        {"monitors", "  monitors                   print every monitor action as it comes\n", &monitors},
        {"notifications",
         "  notifications [--follow]   the DiagnosticNotification lists (and every change)\n", &notifications},
        {"distribution",
         "  distribution offer|withdraw\n"
         "                             offer the DiagnosticDataDistribution service or withdraw it\n"
         "  distribution hash <n>      publish <n> as the adaptation data's hash\n"
         "  distribution answer <hex bytes> [<diagReturnType>]|error '<text>'|silent\n"
         "                             how getDiagnosticDataValues is answered; the first byte of\n"
         "                             0x0442 holds the coding: 02 coded, 00 not coded\n",
         &distribution},
    };
    return verbs;
}

}  // namespace ara::com::simulation
