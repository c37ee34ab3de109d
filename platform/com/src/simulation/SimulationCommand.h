#pragma once

// A command of the simulation protocol: its name, the keys it takes besides "v", "cmd" and "id",
// and how it runs. The protocol's own commands are one table (SimulationProtocol.cpp); the
// commands of an offered service are a table of their own in a file of their own.

#include <ara/com/simulation/EventSink.h>

#include <Poco/Dynamic/Var.h>
#include <Poco/JSON/Object.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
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
/// Copyable; reply once.
class CommandReply final {
public:
    CommandReply(std::optional<Poco::Dynamic::Var> id, std::shared_ptr<EventSink> sink)
        : id_(std::move(id)), sink_(std::move(sink)) {}

    void succeed(const Poco::JSON::Object::Ptr& result) const { sink_->send(replyLine(id_, result)); }
    void fail(const std::string& error) const { sink_->send(errorLine(id_, error)); }

private:
    std::optional<Poco::Dynamic::Var> id_;
    std::shared_ptr<EventSink> sink_;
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

/// The commands of the offered TriggerNotification service (TriggerNotificationCommands.cpp).
const std::vector<Command>& triggerNotificationCommands();

}  // namespace ara::com::simulation
