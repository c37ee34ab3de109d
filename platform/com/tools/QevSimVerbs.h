#pragma once

// The verbs of qev-sim, one table per family: each verb turns its words into one protocol
// command and says how its result (and events) are shown. parse() looks a verb up in every
// family; usage() lists them in family order.

#include "QevSimCommandLine.h"

#include <Poco/JSON/Object.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ara::com::simulation {

struct QevSimVerb {
    const char* name;
    /// Its lines of the help text, each starting with two blanks and ending with a line break.
    const char* help;
    /// Fills the invocation's command (and how it is shown) from the words, the first of which
    /// is the verb. Throws UsageError.
    void (*build)(const std::vector<std::string>& words, QevSimCommandLine::Invocation& invocation);
};

/// offer, withdraw, push, odometry, status (QevSimCommandLine.cpp).
const std::vector<QevSimVerb>& vehicleServiceVerbs();
/// did, routine, monitors, notifications, distribution (QevSimDiagnosisVerbs.cpp).
const std::vector<QevSimVerb>& diagnosisVerbs();
/// trigger, trigger-subscribe (TriggerVerbs.cpp).
const std::vector<QevSimVerb>& triggerVerbs();

// --- helpers of the families ---

/// A command object {"v": 1, "cmd": <name>} for the command's own keys to follow.
Poco::JSON::Object::Ptr protocolCommand(const char* name);
/// The object as one protocol line.
std::string protocolLine(const Poco::JSON::Object& object);
/// A line of the engine as a JSON object; null when it is none.
Poco::JSON::Object::Ptr objectOf(const std::string& line);
enum class JsonKind { ARRAY, OBJECT };
/// JSON as typed, checked to be of `kind`, for withTyped. It travels as typed: a parser would
/// wrap or round a number that the engine must see as it is (and refuse). Throws
/// JsonArgumentError naming `what`, and the first fault with its position or the `form` expected.
std::string typedJson(const std::string& text, JsonKind kind, const std::string& what, const std::string& form);
/// The command's line with `key` appended, its value the typed JSON.
std::string withTyped(const Poco::JSON::Object& object, const char* key, const std::string& typed);
/// Throws the usage of the form unless there are exactly `count` words.
void expectWords(const std::vector<std::string>& words, std::size_t count, const char* form);
[[noreturn]] void usageOf(const char* form);
/// A whole number written in decimal or, with 0x, hexadecimal, at most `largest`.
std::uint64_t numberArgument(const std::string& text, std::uint64_t largest, const char* what);

}  // namespace ara::com::simulation
