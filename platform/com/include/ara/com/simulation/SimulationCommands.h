#pragma once

// The commands of the simulation channel and their registry. The protocol's own commands are one
// table (SimulationProtocol.cpp); every other family is a table of its own that the registry
// holds (the TriggerNotification and DiagnosticNotification commands of this library from its
// start, the diagnostic manager's commands once the diagnostic stand-in adds them). The protocol
// checks a registered command as it checks its own: the line, the version, the command's keys;
// then the command reads its values (throwing CommandError, before anything changes, for one that
// does not fit) and acts.
//
// Threads: add at any time (static initialisation included); find from any thread. The
// registry's mutex guards the table only.

#include <ara/com/simulation/EventSink.h>

#include <Poco/Dynamic/Var.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ara::com::internal {
class LocalBus;
}

namespace ara::com::simulation {

/// The reply line of a command: {"v":1,"id":…,"ok":true,"result":{…}} (result only when given)
/// or {"v":1,"id":…,"ok":false,"error":"…"}.
std::string replyLine(const std::optional<Poco::Dynamic::Var>& id, const Poco::JSON::Object::Ptr& result);
std::string errorLine(const std::optional<Poco::Dynamic::Var>& id, const std::string& error);

/// Replies to one command through its connection's sink, at once or later from any thread.
/// Made on the thread that runs the command, while it runs: it keeps the command's number.
/// Copyable; reply once.
class CommandReply final {
public:
    CommandReply(std::optional<Poco::Dynamic::Var> id, std::shared_ptr<EventSink> sink)
        : id_(std::move(id)), sink_(std::move(sink)), command_(sink_->runningCommand()) {}

    void succeed(const Poco::JSON::Object::Ptr& result) const { sink_->reply(replyLine(id_, result), command_); }
    void fail(const std::string& error) const { sink_->reply(errorLine(id_, error), command_); }

private:
    std::optional<Poco::Dynamic::Var> id_;
    std::shared_ptr<EventSink> sink_;
    std::uint64_t command_;
};

struct Command {
    const char* name;
    std::set<std::string> keys;  // besides "v", "cmd" and "id"
    /// Runs the command and gives its result (null for none); throws CommandError, before
    /// anything changed, for a command it cannot carry out.
    Poco::JSON::Object::Ptr (*run)(internal::LocalBus& bus, const Poco::JSON::Object& command);
    /// Instead of run: a command whose reply (and whatever follows it) goes through the
    /// connection's sink. It replies once, at once or later, unless it throws CommandError.
    void (*runOnConnection)(const Poco::JSON::Object& command, const CommandReply& reply,
                            const std::shared_ptr<EventSink>& sink) = nullptr;
};

class SimulationCommands final {
public:
    SimulationCommands() = delete;

    /// Adds a family of commands; a name that is taken already keeps its first command.
    static void add(std::vector<Command> commands);
    /// The registered command of that name, or null.
    static const Command* find(std::string_view name);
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

}  // namespace ara::com::simulation
