#pragma once

// The command line of qev-sim, the tool that plays the vehicle services and the diagnostic side
// of a running engine through its simulation channel: turns the tool's verbs into commands of
// the channel's protocol and the engine's reply (and, for a verb that follows something, its
// event lines) into output and an exit code. The verbs come in families (QevSimVerbs.h).

#include "TriggerVerbs.h"

#include <Poco/JSON/Object.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ara::com::simulation {

/// A command line the tool cannot turn into a command; what() is the one-line reason.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const std::string& reason) : std::runtime_error(reason) {}
};

/// A JSON argument that is malformed or not of the kind its verb takes; what() is the one-line
/// reason with the position of a fault. What the JSON says is the command's content, so the tool
/// refuses it as the engine refuses content (exit code REFUSED), not as a command line it cannot
/// read.
class JsonArgumentError final : public UsageError {
public:
    using UsageError::UsageError;
};

class QevSimCommandLine final {
public:
    /// Exit codes: the engine accepted the command, refused it (or qev-sim refused a JSON
    /// argument of it), or it never got there (qev-sim refused the command line itself, or found
    /// no engine, or lost it).
    static constexpr int ACCEPTED = 0;
    static constexpr int REFUSED = 1;
    static constexpr int NOT_DELIVERED = 2;

    struct Invocation {
        std::string socketPath;  // empty: the platform's default
        std::string caller;      // --as: the application the tool acts for
        std::string command;     // one protocol line
        /// How long the reply may take.
        std::chrono::milliseconds replyTimeout{std::chrono::seconds(10)};
        /// How the result of the accepted command is shown; none: nothing is. Throws
        /// std::runtime_error for a result it cannot read.
        std::function<std::string(const Poco::JSON::Object::Ptr& result)> show;
        /// Set for a command that follows something: how each event line is shown, from the
        /// reply on until the tool is interrupted.
        std::function<std::string(const Poco::JSON::Object& event)> showEvent;
        /// A subscription of the TriggerNotification service to follow instead of one command.
        std::optional<TriggerSubscription> subscription;
    };

    struct Outcome {
        int exitCode;
        std::string output;  // for standard output
        std::string error;   // one line for standard error, empty when accepted
    };

    /// The arguments after the program name. Throws UsageError (JsonArgumentError for a JSON
    /// argument).
    static Invocation parse(const std::vector<std::string>& arguments);
    /// What the tool prints and returns for the engine's reply line to the invocation.
    static Outcome interpret(const Invocation& invocation, const std::string& reply);
    /// What the tool prints for an event line of a following invocation; empty for a line that
    /// is no readable event.
    static std::string interpretEvent(const Invocation& invocation, const std::string& line);
    static std::string usage();
};

}  // namespace ara::com::simulation
