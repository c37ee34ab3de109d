#pragma once

// What the end-to-end tests of the engine binary share: the engine started as a child process
// with a simulation channel of its own (a socket in a fresh temporary directory), qev-sim runs
// against it, and the reading of its log lines.

#include "EngineProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace qev::testing {

using Lines = std::vector<std::string>;

/// Runs qev-sim against the channel at `socket` to its end (it gives up by itself when no reply
/// comes).
inline ToolRun qevSim(const std::string& socket, const Lines& arguments) {
    Lines words{"--socket", socket};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return runTool(QEV_SIM_BINARY, words);
}

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

/// The value of "<key>=" in a log text, up to the next blank or ")".
inline std::string valueOf(const std::string& text, const std::string& key) {
    const auto start = text.find(key + "=");
    if (start == std::string::npos) {
        return "";
    }
    const auto from = start + key.size() + 1;
    return text.substr(from, text.find_first_of(" )", from) - from);
}

inline Lines matching(const Lines& texts, const std::string& prefix) {
    Lines found;
    std::copy_if(texts.begin(), texts.end(), std::back_inserter(found),
                 [&](const std::string& text) { return text.rfind(prefix, 0) == 0; });
    return found;
}

/// The engine on a simulation channel of its own, started before each test and killed after it
/// unless the test ended it.
class EngineWithSimulation : public ::testing::Test {
protected:
    explicit EngineWithSimulation(std::map<std::string, std::string> environment = {}) {
        char pattern[] = "/tmp/qev-e2e-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            throw std::runtime_error("no temporary directory");
        }
        directory = pattern;
        socket = directory + "/sim.sock";
        environment["ARA_SIM_SOCKET"] = socket;
        engine = std::make_unique<EngineProcess>(QEV_BINARY, environment);
    }
    ~EngineWithSimulation() override {
        engine.reset();
        ::unlink(socket.c_str());
        ::rmdir(directory.c_str());
    }

    void SetUp() override {
        ASSERT_TRUE(engine->waitForLine(" QEV COM info simulation channel listening on " + socket));
        ASSERT_TRUE(engine->waitForLine("Time needed to start: "));
    }

    /// Waits for a log line of a context whose text starts with `prefix`; its text.
    std::string waitForText(const std::string& context, const std::string& prefix,
                            std::chrono::milliseconds deadline = std::chrono::seconds(30)) {
        const std::string head = " QEV " + context + " ";
        EXPECT_TRUE(engine->waitForLine(
            [&](const std::string& line) { return contains(line, head) && contains(line, prefix); }, deadline))
            << "no " << context << " line " << prefix;
        const auto found = matching(engine->texts(context), prefix);
        return found.empty() ? "" : found.back();
    }

    void endInOrder() {
        engine->sendSignal(SIGTERM);
        EXPECT_EQ(0, engine->waitForExit());
    }

    std::string directory;
    std::string socket;
    std::unique_ptr<EngineProcess> engine;
};

}  // namespace qev::testing
