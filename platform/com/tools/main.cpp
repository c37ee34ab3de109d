// qev-sim: plays the vehicle services and the diagnostic side of a running engine and uses its
// TriggerNotification service (see QevSimCommandLine::usage).

#include "Interruption.h"
#include "QevSimCommandLine.h"
#include "SimulationClient.h"

#include <ara/com/simulation/SimulationChannel.h>
#include <ara/com/simulation/SimulationSocketPath.h>

#include <chrono>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

using ara::com::simulation::Interruption;
using ara::com::simulation::JsonArgumentError;
using ara::com::simulation::QevSimCommandLine;
using ara::com::simulation::SimulationChannel;
using ara::com::simulation::SimulationClient;

/// Prints the events of a following command until interrupted (exit code 0) or until the engine
/// ends the connection; a quiet connection is kept open well within the channel's idle time-out.
int follow(SimulationClient& client, const QevSimCommandLine::Invocation& invocation,
           const Interruption& interruption) {
    std::cerr << "qev-sim: following; Ctrl-C ends" << std::endl;
    try {
        client.follow(interruption.fd(), SimulationChannel::IDLE_TIMEOUT / 3, [&](const std::string& line) {
            std::cout << QevSimCommandLine::interpretEvent(invocation, line) << std::flush;
        });
        return QevSimCommandLine::ACCEPTED;
    } catch (const std::exception& error) {
        std::cerr << "qev-sim: " << error.what() << "\n";
        return QevSimCommandLine::NOT_DELIVERED;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::cout << QevSimCommandLine::usage();
        return QevSimCommandLine::ACCEPTED;
    }
    try {
        const auto invocation = QevSimCommandLine::parse(arguments);
        const auto path = invocation.socketPath.empty() ? ara::com::simulation::simulationSocketPath()
                                                        : invocation.socketPath;
        if (invocation.subscription) {
            return ara::com::simulation::TriggerVerbs::subscribe(path, invocation.caller, *invocation.subscription,
                                                                 std::cout, std::cerr);
        }
        // A follower takes the signals before its command goes out: interrupted at once, it still
        // ends in order.
        std::optional<Interruption> interruption;
        if (invocation.showEvent) {
            interruption.emplace();
        }
        SimulationClient client(path);
        const auto reply = client.request(invocation.command, invocation.replyTimeout);
        const auto outcome = QevSimCommandLine::interpret(invocation, reply);
        std::cout << outcome.output << std::flush;
        if (!outcome.error.empty()) {
            std::cerr << "qev-sim: " << outcome.error << "\n";
        }
        if (outcome.exitCode != QevSimCommandLine::ACCEPTED || !invocation.showEvent) {
            return outcome.exitCode;
        }
        return follow(client, invocation, *interruption);
    } catch (const JsonArgumentError& error) {
        std::cerr << "qev-sim: " << error.what() << "\n";
        return QevSimCommandLine::REFUSED;
    } catch (const std::exception& error) {
        std::cerr << "qev-sim: " << error.what() << "\n";
        return QevSimCommandLine::NOT_DELIVERED;
    }
}
