// The simulation channel's socket: who may use it, how lines and replies travel, what bounds a
// peer, and what the channel leaves behind.

#include "SimulationClient.h"

#include <ara/com/simulation/SimulationChannel.h>
#include <ara/com/simulation/SimulationProtocol.h>
#include <ara/com/testing/FakeVehicleBus.h>
#include <ara/com/testing/RecordingTriggerNotificationSkeleton.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using ara::com::internal::LocalBus;
using ara::com::simulation::SimulationChannel;
using ara::com::simulation::SimulationClient;
using ara::com::simulation::SimulationProtocol;
using namespace std::chrono_literals;

constexpr auto REPLY_DEADLINE = 10s;
const std::string OK = R"({"v":1,"ok":true})";

/// A socket that is bound at `path` and, unless told to, does not listen.
class BoundSocket {
public:
    explicit BoundSocket(const std::string& path, bool listening = false) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof(address.sun_path) - 1);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            (listening && ::listen(fd_, 1) != 0)) {
            throw std::runtime_error("cannot bind " + path);
        }
    }
    ~BoundSocket() { ::close(fd_); }

private:
    int fd_;
};

class SimulationChannelTest : public ::testing::Test {
protected:
    SimulationChannelTest() {
        char pattern[] = "/tmp/qev-sim-test-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            throw std::runtime_error("no temporary directory");
        }
        directory = pattern;
        path = directory + "/engine.sock";
    }
    ~SimulationChannelTest() override {
        ::unlink(path.c_str());
        ::rmdir(directory.c_str());
    }

    std::unique_ptr<SimulationChannel> open() {
        return std::make_unique<SimulationChannel>(path, std::make_shared<SimulationProtocol>(LocalBus::current()));
    }

    ara::com::testing::FakeVehicleBus bus;
    std::string directory;
    std::string path;
};

TEST_F(SimulationChannelTest, ListensOnASocketOnlyItsUserMayUseAndRemovesItAtTheEnd) {
    auto channel = open();
    struct stat status {};
    ASSERT_EQ(0, ::lstat(path.c_str(), &status));
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    EXPECT_EQ(0600u, status.st_mode & 07777);
    EXPECT_EQ(::geteuid(), status.st_uid);

    channel.reset();
    EXPECT_NE(0, ::lstat(path.c_str(), &status));
}

TEST_F(SimulationChannelTest, AnswersEveryLineOfAConnectionInOrder) {
    auto channel = open();
    SimulationClient client(path);
    EXPECT_EQ(OK, client.request(R"({"cmd":"offer","service":"ACC"})", REPLY_DEADLINE));
    EXPECT_EQ(R"({"v":1,"ok":false,"error":"unknown service \"acc\""})",
              client.request(R"({"cmd":"offer","service":"acc"})", REPLY_DEADLINE));
    // Two lines in one write, the second ending in CR LF; an empty line gets no reply.
    EXPECT_EQ(R"({"v":1,"id":1,"ok":true})",
              client.request(R"({"id":1,"cmd":"withdraw","service":"ACC"})" "\n\n" R"({"id":2,"cmd":"status"})" "\r",
                             REPLY_DEADLINE));
    EXPECT_EQ(0u, client.request(R"({"id":3,"cmd":"status"})", REPLY_DEADLINE).find(R"({"v":1,"id":2,"ok":true,)"));
    EXPECT_TRUE(bus.bus().offeredInstances("ACC").empty());
}

TEST_F(SimulationChannelTest, ALineOverTheLimitEndsItsConnectionAndTheChannelGoesOn) {
    auto channel = open();
    {
        SimulationClient client(path);
        const std::string huge(SimulationChannel::MAX_LINE + 1, ' ');
        EXPECT_EQ(R"({"v":1,"ok":false,"error":"line longer than 65536 bytes"})", client.request(huge, REPLY_DEADLINE));
        EXPECT_THROW(client.request(R"({"cmd":"status"})", REPLY_DEADLINE), std::runtime_error);  // closed
    }
    SimulationClient next(path);
    EXPECT_EQ(OK, next.request(R"({"cmd":"offer","service":"ACC"})", REPLY_DEADLINE));
}

TEST_F(SimulationChannelTest, PeersBeyondTheLimitAreTurnedAway) {
    auto channel = open();
    std::vector<std::unique_ptr<SimulationClient>> clients;
    for (std::size_t i = 0; i < SimulationChannel::MAX_CONNECTIONS; ++i) {
        clients.push_back(std::make_unique<SimulationClient>(path));
        EXPECT_EQ(OK, clients.back()->request(R"({"cmd":"offer","service":"ACC"})", REPLY_DEADLINE));
    }
    SimulationClient extra(path);
    EXPECT_EQ(R"({"v":1,"ok":false,"error":"refused: too many connections"})",
              extra.request(R"({"cmd":"status"})", REPLY_DEADLINE));
    clients.pop_back();  // one leaves: the next is served
    SimulationClient next(path);
    EXPECT_EQ(OK, next.request(R"({"cmd":"offer","service":"ACC"})", REPLY_DEADLINE));
}

TEST_F(SimulationChannelTest, TakesOverAStaleSocketOfItsUserAndNothingElse) {
    { BoundSocket stale(path); }  // bound, closed, file left behind
    {
        auto channel = open();
        SimulationClient client(path);
        EXPECT_EQ(OK, client.request(R"({"cmd":"offer","service":"ACC"})", REPLY_DEADLINE));
    }

    {
        BoundSocket listening(path, true);
        EXPECT_THROW(open(), std::runtime_error);
        ::unlink(path.c_str());
    }

    std::ofstream(path) << "not a socket";
    EXPECT_THROW(open(), std::runtime_error);
    std::ifstream kept(path);
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ("not a socket", text);
}

TEST_F(SimulationChannelTest, RefusesAPathThatDoesNotFitASocketAddress) {
    path = directory + "/" + std::string(120, 'x');
    EXPECT_THROW(open(), std::runtime_error);
}

TEST_F(SimulationChannelTest, TheLaterOutputOfACommandFollowsOnItsConnection) {
    ara::com::testing::RecordingTriggerNotificationSkeleton skeleton("ChannelTest");
    skeleton.OfferService();
    skeleton.hold("getParametersElements");
    auto channel = open();
    SimulationClient client(path);
    SimulationClient other(path);
    EXPECT_EQ(R"({"v":1,"id":1,"ok":true,"result":{"events":["ParametersMulticast"]}})",
              client.request(R"({"id":1,"cmd":"triggerListen","events":["ParametersMulticast"]})", REPLY_DEADLINE));
    client.send(R"({"id":2,"cmd":"triggerCall","method":"getParametersElements"})");
    skeleton.waitForCalls(1);
    kpx::services::triggernotification::datatypes::ParametersEvent event;
    event.status = 1;
    skeleton.ParametersMulticast.Send(event);
    EXPECT_EQ(R"({"v":1,"event":"ParametersMulticast","sample":{"status":1}})", client.nextLine(REPLY_DEADLINE));
    skeleton.release<kpx::services::triggernotification::datatypes::parametersResponse>("getParametersElements");
    EXPECT_EQ(R"({"v":1,"id":2,"ok":true,"result":{"answer":{},"extParams":{}}})", client.nextLine(REPLY_DEADLINE));
    // Another connection got nothing of it.
    EXPECT_EQ(OK, other.request(R"({"cmd":"offer","service":"ACC"})", REPLY_DEADLINE));
}

}  // namespace
