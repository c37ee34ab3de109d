#pragma once

// The command line of qev-sim, the tool that plays the vehicle services of a running engine
// through its simulation channel: turns the tool's verbs into commands of the channel's
// protocol and the engine's reply into output and an exit code.

#include "TriggerVerbs.h"

#include <Poco/JSON/Object.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ara::com::simulation {

/// A command line the tool cannot turn into a command; what() is the one-line reason.
class UsageError final : public std::runtime_error {
public:
    explicit UsageError(const std::string& reason) : std::runtime_error(reason) {}
};

class QevSimCommandLine final {
public:
    /// Exit codes: the engine accepted the command, refused it, or it never got there.
    static constexpr int ACCEPTED = 0;
    static constexpr int REFUSED = 1;
    static constexpr int NOT_DELIVERED = 2;

    struct Invocation {
        std::string socketPath;  // empty: the platform's default
        std::string command;     // one protocol line
        bool showStatus = false;
        bool showResult = false;  // the reply's result is the output, as one JSON line
        std::string caller;       // --as: the application the tool acts for
        std::optional<TriggerSubscription> subscription;  // a subscription to follow instead of one command
    };

    struct Outcome {
        int exitCode;
        std::string output;  // for standard output
        std::string error;   // one line for standard error, empty when accepted
    };

    /// The arguments after the program name. Throws UsageError.
    static Invocation parse(const std::vector<std::string>& arguments);
    /// What the tool prints and returns for the engine's reply line to the invocation.
    static Outcome interpret(const Invocation& invocation, const std::string& reply);
    static const char* usage();
    /// A new command object {"v": 1, "cmd": name}.
    static Poco::JSON::Object::Ptr newCommand(const char* name);
};

}  // namespace ara::com::simulation
