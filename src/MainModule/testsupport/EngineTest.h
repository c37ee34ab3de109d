#pragma once

// A test fixture with the engine binary running as a child process (QEV_BINARY, which the test
// target defines), its simulation channel listening at a socket in a directory of the test's
// own; the test talks to it from outside and reads its log lines.

#include "EngineProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include <stdlib.h>
#include <unistd.h>

namespace qev::testing {

class EngineTest : public ::testing::Test {
protected:
    EngineTest() {
        char pattern[] = "/tmp/qev-e2e-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            throw std::runtime_error("no temporary directory");
        }
        directory = pattern;
        socket = directory + "/sim.sock";
        engine = std::make_unique<EngineProcess>(QEV_BINARY, std::map<std::string, std::string>{{"ARA_SIM_SOCKET", socket}});
    }
    ~EngineTest() override {
        engine.reset();
        ::unlink(socket.c_str());
        ::rmdir(directory.c_str());
    }

    /// The engine listens and has started all its modules.
    void SetUp() override {
        ASSERT_TRUE(engine->waitForLine("ara::com: simulation channel listening on " + socket));
        ASSERT_TRUE(engine->waitForLine("Time needed to start: "));
    }

    static bool contains(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }

    /// Waits for a log line of a context whose text starts with `prefix`; the text of the last
    /// such line.
    std::string waitForText(const std::string& context, const std::string& prefix,
                            std::chrono::milliseconds deadline = std::chrono::seconds(30)) {
        const std::string head = " QEV " + context + " ";
        EXPECT_TRUE(engine->waitForLine(
            [&](const std::string& line) { return contains(line, head) && contains(line, prefix); }, deadline))
            << "no " << context << " line " << prefix;
        std::string found;
        for (const auto& text : engine->texts(context)) {
            if (text.rfind(prefix, 0) == 0) {
                found = text;
            }
        }
        return found;
    }

    std::string directory;
    std::string socket;
    std::unique_ptr<EngineProcess> engine;
};

}  // namespace qev::testing
