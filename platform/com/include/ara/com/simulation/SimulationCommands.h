#pragma once

// Commands of the simulation channel beyond the built-in ones of SimulationProtocol.h, each
// family in a table of its own that registers itself here (the diagnostic manager's commands in
// the diagnostic stand-in, the DiagnosticNotification client's here). The protocol checks a
// registered command as it checks its own: the line, the version, the command's keys; then
// `run` reads the command's values (throwing CommandError, before anything changes, for one
// that does not fit) and acts.
//
// Threads: add at any time (static initialisation included); find and run on the channel's
// thread (or a test's). The registry's mutex guards the table only.

#include <ara/com/simulation/SimulationSession.h>

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ara::com::simulation {

struct SimulationCommand {
    std::string name;
    /// Its keys besides "v", "cmd" and "id".
    std::set<std::string> keys;
    /// Carries the command out; its result object, or null for none. `session` is null when
    /// the command does not come over a connection (a command that needs one refuses then).
    std::function<Poco::JSON::Object::Ptr(const Poco::JSON::Object& command,
                                          const std::shared_ptr<SimulationSession>& session)>
        run;
};

class SimulationCommands final {
public:
    SimulationCommands() = delete;

    /// Adds a family of commands; a name that is taken already keeps its first command.
    static void add(std::vector<SimulationCommand> commands);
    /// The registered command of that name, or null.
    static const SimulationCommand* find(std::string_view name);
};

// --- reading a command's values; each throws CommandError naming the key ---

/// How a refusal names a value: null, true, false, a string, its number, an array, an object.
std::string describeValue(const Poco::Dynamic::Var& value);
/// A string value.
std::string requiredText(const Poco::JSON::Object& command, const std::string& key);
/// An array value.
Poco::JSON::Array::Ptr requiredArray(const Poco::JSON::Object& command, const std::string& key);
/// An integer value of type T (uint8_t, uint16_t, uint32_t, int32_t or uint64_t): a JSON
/// number whose value is exactly an integer in T's range; anything else is refused.
template <class T>
T integerValue(const Poco::Dynamic::Var& value);
template <class T>
T requiredInteger(const Poco::JSON::Object& command, const std::string& key);
/// An event's object, {"v": <version>, "event": <name>}, for the event's own members to follow.
Poco::JSON::Object::Ptr eventObject(const std::string& name);
/// The object as one line: compact, control characters escaped.
std::string lineOf(const Poco::JSON::Object& object);

/// The session of a command that keeps something for its connection; refuses without one.
const std::shared_ptr<SimulationSession>& requiredSession(const std::shared_ptr<SimulationSession>& session);

}  // namespace ara::com::simulation
