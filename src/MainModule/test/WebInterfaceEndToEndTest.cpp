// The web interface of the engine binary as a display client and the local service registry see
// it: the service "Veldran" on [::1]:29700, asked with curl, and its entry at the registry. The
// test program runs in a network namespace of its own, which the engine inherits.

#include "EngineWithSimulation.h"

#include "ServiceLib/testing/FakeServiceRegistry.h"

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace qev::testing;

struct Answer {
    std::string body;
    /// "<status> <content type>"
    std::string status;
};

/// curl -g 'http://[::1]:29700/api/v1/<path>'
Answer get(const std::string& path) {
    const auto run = runTool("/usr/bin/curl", {"-s", "-g", "-w", "\n%{http_code} %{content_type}",
                                                "http://[::1]:29700/api/v1/" + path});
    const auto end = run.output.rfind('\n', run.output.size() - 2);
    if (end == std::string::npos) {
        return {"", run.output};
    }
    return {run.output.substr(0, end), run.output.substr(end + 1, run.output.size() - end - 2)};
}

std::string schemaText() {
    std::ifstream file(VELDRAN_SPEC_FILE, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class WebInterfaceEndToEnd : public EngineWithSimulation {};

TEST_F(WebInterfaceEndToEnd, AnswersTheFiveResourcesWithTheConfiguredChannelTypes) {
    for (const std::string resource :
         {"channels", "channeltypes", "notifications", "parameters", "vehicleStatusNotifications"}) {
        const auto answer = get("Veldran/" + resource);
        ASSERT_EQ("200 application/json", answer.status.substr(0, 20)) << resource << " " << answer.body;
        const auto object = Poco::JSON::Parser().parse(answer.body).extract<Poco::JSON::Object::Ptr>();
        EXPECT_EQ("ok", object->getValue<std::string>("status")) << resource;
        EXPECT_TRUE(object->getArray("data")) << resource;
    }
    const auto data = Poco::JSON::Parser()
                          .parse(get("Veldran/channeltypes").body)
                          .extract<Poco::JSON::Object::Ptr>()
                          ->getArray("data");
    std::vector<std::string> names;
    for (std::size_t i = 0; i < data->size(); ++i) {
        const auto channelType = data->getObject(i);
        names.push_back(channelType->getValue<std::string>("name"));
        EXPECT_EQ("/Veldran/channeltypes/" + channelType->getValue<std::string>("id"),
                  channelType->getValue<std::string>("uri"));
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"Audio", "HUD", "PrimaryDisplay", "SecondaryDisplay"}), names);
    endInOrder();
}

TEST_F(WebInterfaceEndToEnd, AnswersTheSchemaTextsByteForByte) {
    const auto service = get("Veldran/spec");
    EXPECT_EQ("200 application/json; charset=utf-8", service.status);
    EXPECT_EQ(schemaText(), service.body);
    for (const std::string resource :
         {"channels", "channeltypes", "notifications", "parameters", "vehicleStatusNotifications"}) {
        const auto answer = get("Veldran/" + resource + "/spec");
        EXPECT_EQ("200 application/json; charset=utf-8", answer.status) << resource;
        EXPECT_NE(std::string::npos, service.body.find("\"" + resource + "\":" + answer.body)) << resource;
    }
    endInOrder();
}

TEST(WebInterfaceStart, PortTakenByAnotherSocketEndsTheEngineWithExitCode1) {
    Poco::Net::ServerSocket taken(Poco::Net::SocketAddress("[::1]:29700"));
    EngineProcess engine(QEV_BINARY);
    EXPECT_EQ(1, engine.waitForExit());
    const auto texts = engine.texts("ZUNO");
    EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), "Starting Zuno server failed!"));
}

class RegisteredWebInterface : public ::testing::Test {
protected:
    RegisteredWebInterface() { registry.start(); }

    /// The ids of the registry's entries of the service.
    std::vector<std::string> veldranEntries() const {
        std::vector<std::string> ids;
        for (const auto& [id, json] : registry.entries()) {
            if (json.find("\"name\":\"Veldran\"") != std::string::npos) {
                ids.push_back(id);
            }
        }
        return ids;
    }

    Zuno::Service::testing::FakeServiceRegistry registry;
};

TEST_F(RegisteredWebInterface, IsRegisteredAgainWhenTheRegistryForgetsItAndRemovedAtTheEnd) {
    EngineProcess engine(QEV_BINARY);
    ASSERT_TRUE(engine.waitForLine("Time needed to start: "));
    auto ids = veldranEntries();
    ASSERT_EQ(1u, ids.size());
    // The service's own id is the registry's.
    EXPECT_NE(std::string::npos, get("").body.find("\"id\":\"" + ids.front() + "\""));

    ASSERT_TRUE(registry.dropEntry(ids.front()));
    ASSERT_TRUE(engine.waitForLine("Service with UUID " + ids.front() +
                                   " not registered at service registry anymore. Registering services."));
    ASSERT_TRUE(engine.waitForLine("Registered services."));
    ids = veldranEntries();
    ASSERT_EQ(1u, ids.size());

    engine.sendSignal(SIGTERM);
    EXPECT_EQ(0, engine.waitForExit());
    EXPECT_TRUE(veldranEntries().empty());
}

}  // namespace
