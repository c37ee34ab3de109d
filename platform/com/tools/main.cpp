// qev-sim: plays the vehicle services of a running engine and uses its TriggerNotification
// service (see QevSimCommandLine::usage and TriggerVerbs::usage).

#include "QevSimCommandLine.h"
#include "SimulationClient.h"

#include <ara/com/simulation/SimulationSocketPath.h>

#include <chrono>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using ara::com::simulation::QevSimCommandLine;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::cout << QevSimCommandLine::usage() << "\n" << ara::com::simulation::TriggerVerbs::usage();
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
        ara::com::simulation::SimulationClient client(path);
        // A method of the engine's own service may answer only after its 10-s time-out.
        const auto reply = client.request(invocation.command, std::chrono::seconds(invocation.showResult ? 30 : 10));
        const auto outcome = QevSimCommandLine::interpret(invocation, reply);
        std::cout << outcome.output;
        if (!outcome.error.empty()) {
            std::cerr << "qev-sim: " << outcome.error << "\n";
        }
        return outcome.exitCode;
    } catch (const std::exception& error) {
        std::cerr << "qev-sim: " << error.what() << "\n";
        return QevSimCommandLine::NOT_DELIVERED;
    }
}
