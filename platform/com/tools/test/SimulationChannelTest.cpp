// The simulation channel's socket: who may use it, how lines and replies travel, what bounds a
// peer, and what the channel leaves behind.

#include "SimulationClient.h"

#include <ara/com/simulation/Followers.h>
#include <ara/com/simulation/SimulationChannel.h>
#include <ara/com/simulation/SimulationCommands.h>
#include <ara/com/simulation/SimulationProtocol.h>
#include <ara/com/testing/FakeVehicleBus.h>
#include <ara/com/testing/RecordingTriggerNotificationSkeleton.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using ara::com::internal::LocalBus;
using ara::com::simulation::Followers;
using ara::com::simulation::SimulationChannel;
using ara::com::simulation::SimulationCommands;
using ara::com::simulation::SimulationClient;
using ara::com::simulation::SimulationProtocol;
using namespace std::chrono_literals;

constexpr auto REPLY_DEADLINE = 10s;
const std::string OK = R"({"v":1,"ok":true})";

/// A socket that is bound at `path` and, unless told to, does not listen.
class BoundSocket {
public:
    // Binding without listening leaves a socket file that nobody accepts on, the same trace a dead
    // channel leaves behind; with `listening` the backlog is one. A failed bind or listen throws
    // instead of handing back an unusable socket.
    explicit BoundSocket(const std::string& path, bool listening = false) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // At most sizeof(sun_path) - 1 bytes are copied into the zero-initialised address, so the
        // name always ends in a null byte; a longer path is cut short without notice.
        path.copy(address.sun_path, sizeof(address.sun_path) - 1);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            (listening && ::listen(fd_, 1) != 0)) {
            throw std::runtime_error("cannot bind " + path);
        }
    }
    // Closing the descriptor does not unlink the path, so the socket file stays on disk after the
    // object goes; the stale-socket tests rely on that.
    ~BoundSocket() { ::close(fd_); }

private:
    int fd_;
};

// Each test gets its own directory from mkdtemp and a socket path inside it, so tests never meet
// each other's files; the destructor unlinks the socket and removes the directory, ignoring
// failures.
class SimulationChannelTest : public ::testing::Test {
protected:
    SimulationChannelTest() {
        // mkdtemp rewrites the six X characters in place, which is why the pattern is a writable
        // array and not a string literal.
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

    // Builds a channel on the fixture's path with a protocol over the current local bus. Tests
    // override the idle time-out, the answer wait or the clock to make deadlines short or put them
    // under the test's control; construction throws std::runtime_error when the path cannot be
    // taken, which several tests expect.
    std::unique_ptr<SimulationChannel> open(
        std::chrono::milliseconds idleTimeout = SimulationChannel::IDLE_TIMEOUT,
        std::chrono::milliseconds answerWait = SimulationChannel::ANSWER_WAIT,
        std::function<SimulationChannel::Clock::time_point()> clock = SimulationChannel::Clock::now) {
        return std::make_unique<SimulationChannel>(path, std::make_shared<SimulationProtocol>(LocalBus::current()),
                                                   idleTimeout, answerWait, std::move(clock));
    }

    // The bus whose offered instances the tests inspect after offer and withdraw commands.
    ara::com::testing::FakeVehicleBus bus;
    std::string directory;
    std::string path;
};

TEST_F(SimulationChannelTest, ListensOnASocketOnlyItsUserMayUseAndRemovesItAtTheEnd) {
    auto channel = open();
    struct stat status {};
    // lstat looks at the path itself, so a symbolic link placed there would not pass as the
    // socket.
    ASSERT_EQ(0, ::lstat(path.c_str(), &status));
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits, so 0600 means owner
    // read and write and nothing more.
    EXPECT_EQ(0600u, status.st_mode & 07777);
    EXPECT_EQ(::geteuid(), status.st_uid);

    // The lock file beside the socket must be restricted in the same way.
    ASSERT_EQ(0, ::lstat((path + ".lock").c_str(), &status));
    EXPECT_EQ(0600u, status.st_mode & 07777);

    // Destroying the channel must remove both the socket and its lock file.
    channel.reset();
    EXPECT_NE(0, ::lstat(path.c_str(), &status));
    EXPECT_NE(0, ::lstat((path + ".lock").c_str(), &status));
}

TEST_F(SimulationChannelTest, AnswersEveryLineOfAConnectionInOrder) {
    auto channel = open();
    SimulationClient client(path);
    // The service name is matched exactly: "ACC" is offered, while "acc" is refused, and that
    // reply carries no id because the command had none.
    EXPECT_EQ(OK, client.request(R"({"cmd":"offer","service":"ACC"})", REPLY_DEADLINE));
    EXPECT_EQ(R"({"v":1,"ok":false,"error":"unknown service \"acc\""})",
              client.request(R"({"cmd":"offer","service":"acc"})", REPLY_DEADLINE));
    // Two lines in one write, the second ending in CR LF; an empty line gets no reply.
    EXPECT_EQ(R"({"v":1,"id":1,"ok":true})",
              client.request(R"({"id":1,"cmd":"withdraw","service":"ACC"})" "\n\n" R"({"id":2,"cmd":"status"})" "\r",
                             REPLY_DEADLINE));
    // request returns the next line read, which is still the reply to id 2 from the earlier write;
    // id 3's reply stays unread. A find result of 0 means the line begins with that prefix, since
    // the rest of a status result varies.
    EXPECT_EQ(0u, client.request(R"({"id":3,"cmd":"status"})", REPLY_DEADLINE).find(R"({"v":1,"id":2,"ok":true,)"));
    // The withdraw sent with id 1 undid the offer made at the start.
    EXPECT_TRUE(bus.bus().offeredInstances("ACC").empty());
}

TEST_F(SimulationChannelTest, ALineOverTheLimitEndsItsConnectionAndTheChannelGoesOn) {
    auto channel = open();
    {
        SimulationClient client(path);
        // One byte over the limit; the expected error names 65536, so this check assumes MAX_LINE
        // is 65536.
        const std::string huge(SimulationChannel::MAX_LINE + 1, ' ');
        EXPECT_EQ(R"({"v":1,"ok":false,"error":"line longer than 65536 bytes"})", client.request(huge, REPLY_DEADLINE));
        // After the error the channel closed this connection, so the next request fails to send or
        // read and throws.
        EXPECT_THROW(client.request(R"({"cmd":"status"})", REPLY_DEADLINE), std::runtime_error);  // closed
    }
    // A fresh connection is served, showing the oversized line ended only its own connection.
    SimulationClient next(path);
    EXPECT_EQ(OK, next.request(R"({"cmd":"offer","service":"ACC"})", REPLY_DEADLINE));
}

TEST_F(SimulationChannelTest, PeersBeyondTheLimitAreTurnedAway) {
    auto channel = open();
    std::vector<std::unique_ptr<SimulationClient>> clients;
    // Each slot is filled and confirmed with a served request, so the channel has surely accepted
    // one connection before the next arrives.
    for (std::size_t i = 0; i < SimulationChannel::MAX_CONNECTIONS; ++i) {
        clients.push_back(std::make_unique<SimulationClient>(path));
        EXPECT_EQ(OK, clients.back()->request(R"({"cmd":"offer","service":"ACC"})", REPLY_DEADLINE));
    }
    // The extra peer still connects at socket level; the refusal arrives as a reply line, not as a
    // failed connect.
    SimulationClient extra(path);
    EXPECT_EQ(R"({"v":1,"ok":false,"error":"refused: too many connections"})",
              extra.request(R"({"cmd":"status"})", REPLY_DEADLINE));
    // Destroying the last client frees its slot, and the next connection gets it.
    clients.pop_back();  // one leaves: the next is served
    SimulationClient next(path);
    EXPECT_EQ(OK, next.request(R"({"cmd":"offer","service":"ACC"})", REPLY_DEADLINE));
}

TEST_F(SimulationChannelTest, TakesOverAStaleSocketOfItsUserAndNothingElse) {
    { BoundSocket stale(path); }  // bound, closed, file left behind
    {
        // The stale file from the block above is taken over, and the channel serves on the same
        // path.
        auto channel = open();
        SimulationClient client(path);
        EXPECT_EQ(OK, client.request(R"({"cmd":"offer","service":"ACC"})", REPLY_DEADLINE));
    }

    {
        // A socket that is listening belongs to a live owner, so opening must throw rather than
        // take the path; the path is unlinked afterwards so the next step starts from nothing.
        BoundSocket listening(path, true);
        EXPECT_THROW(open(), std::runtime_error);
        ::unlink(path.c_str());
    }

    // A regular file at the path must also be refused and left as it was, which the read below
    // confirms.
    std::ofstream(path) << "not a socket";
    EXPECT_THROW(open(), std::runtime_error);
    std::ifstream kept(path);
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ("not a socket", text);
}

/// Whether the channel closed the connection (the peer reads its end) within the deadline.
bool closedByTheChannel(SimulationClient& client, std::chrono::milliseconds deadline = REPLY_DEADLINE) {
    try {
        // A line that arrives (for example a pending event) is skipped and reading goes on with a
        // full deadline again; no line within the deadline means the connection is still open, so
        // false; a runtime_error from nextLine is taken as the channel's close.
        return !client.nextLine(deadline).has_value() ? false : closedByTheChannel(client, deadline);
    } catch (const std::runtime_error&) {
        return true;
    }
}

/// A plain connection, for a peer whose sending and reading run on two threads.
int connectTo(const std::string& path) {
    // A raw descriptor, so one thread can send while another receives on the same connection.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error("cannot connect to " + path);
    }
    return fd;
}

TEST_F(SimulationChannelTest, AClientThatKeepsSendingDoesNotStarveTheOthers) {
    auto channel = open();
    std::atomic<bool> otherServed{false};
    std::atomic<bool> flooding{true};
    const int flooder = connectTo(path);
    const auto until = std::chrono::steady_clock::now() + REPLY_DEADLINE;
    // One thread writes lines without pause while another takes the replies, so the channel
    // always finds more of this client's lines waiting; it stops once the other was served.
    std::thread writer([&] {
        // Each line is 32 bytes with its newline, so a burst is 256 × 32 = 8192 bytes per send
        // call.
        std::string burst;
        for (int i = 0; i < 256; ++i) {
            burst += R"({"cmd":"offer","service":"ACC"})" "\n";
        }
        // The writer stops once the other client was served, at the deadline, or when send fails;
        // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE.
        while (!otherServed.load() && std::chrono::steady_clock::now() < until &&
               ::send(flooder, burst.data(), burst.size(), MSG_NOSIGNAL) > 0) {
        }
        // Read at the check below: still true there means the other client was served while the
        // flood went on.
        flooding.store(false);
    });
    std::promise<void> underWay;
    std::thread reader([&] {
        char buffer[4096];
        std::size_t received = 0;
        // Draining every reply keeps the channel's writes to the flooder from blocking, so only
        // the channel's own scheduling decides whether the other client waits.
        for (ssize_t n; (n = ::recv(flooder, buffer, sizeof buffer, 0)) > 0;) {
            // The promise is set exactly once, when the running total first crosses 64 KiB; with
            // 18-byte OK replies that is after about 3641 answered lines, proof the flood is well
            // under way.
            if (received < 64 * 1024 && (received += static_cast<std::size_t>(n)) >= 64 * 1024) {
                underWay.set_value();
            }
        }
    });
    // The other client connects only once the flood is established.
    ASSERT_EQ(std::future_status::ready, underWay.get_future().wait_for(REPLY_DEADLINE));
    SimulationClient other(path);
    EXPECT_EQ(OK, other.request(R"({"cmd":"withdraw","service":"ACC"})", REPLY_DEADLINE));
    EXPECT_TRUE(flooding.load()) << "served only after the flood ended";
    // The order matters: stop the writer, then shutdown wakes the reader's blocked recv with 0 so
    // it can be joined, and only then is the descriptor closed.
    otherServed.store(true);
    writer.join();
    ::shutdown(flooder, SHUT_RDWR);
    reader.join();
    ::close(flooder);
}

TEST_F(SimulationChannelTest, SilentConnectionsAreClosedAndTheirPlacesServeOthers) {
    // A 300 ms idle time-out, so silent connections are closed quickly.
    auto channel = open(std::chrono::milliseconds(300));
    std::vector<std::unique_ptr<SimulationClient>> silent;
    // Every slot is taken by a connection that never sends anything.
    for (std::size_t i = 0; i < SimulationChannel::MAX_CONNECTIONS; ++i) {
        silent.push_back(std::make_unique<SimulationClient>(path));
    }
    for (auto& client : silent) {
        // Each silent connection must be closed by the channel on its own.
        EXPECT_TRUE(closedByTheChannel(*client));
    }
    // Their slots are free again, so a new connection is served.
    SimulationClient next(path);
    EXPECT_EQ(OK, next.request(R"({"cmd":"offer","service":"ACC"})", REPLY_DEADLINE));
    // An empty line is no command, but keeps a connection that has nothing to say open.
    next.send("");
    // From the request above to the next one at least 400 ms pass, more than the 300 ms time-out;
    // the connection survives only because each empty line counts as activity while getting no
    // reply.
    EXPECT_FALSE(next.nextLine(std::chrono::milliseconds(200)).has_value());
    next.send("");
    EXPECT_FALSE(next.nextLine(std::chrono::milliseconds(200)).has_value());
    EXPECT_EQ(OK, next.request(R"({"cmd":"withdraw","service":"ACC"})", REPLY_DEADLINE));
}

TEST_F(SimulationChannelTest, AListenerThatNeverAcceptsIsFoundWithoutWaitingForIt) {
    // A process of this user listens at the path and never accepts: its queue fills up.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    ASSERT_EQ(0, ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address));
    // Backlog 0 and non-blocking connects: once the queue is full a connect fails at once instead
    // of blocking, ending the loop; at most 64 are tried, and the failed descriptor is still kept
    // so it is closed below.
    ASSERT_EQ(0, ::listen(listener, 0));
    std::vector<int> queued;
    for (int i = 0; i < 64; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        queued.push_back(fd);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            break;  // the queue is full
        }
    }

    // The promise is shared with the detached thread and the path is copied, so a channel start
    // that hangs leaves a thread that touches nothing of this test once it ends.
    auto outcome = std::make_shared<std::promise<std::string>>();
    auto result = outcome->get_future();
    std::thread([outcome, path = path] {
        try {
            SimulationChannel channel(path, std::make_shared<SimulationProtocol>(LocalBus::current()));
            outcome->set_value("listening");
        } catch (const std::runtime_error& error) {
            outcome->set_value(error.what());
        }
    }).detach();  // stays behind, blocked, only if the channel waits for the listener
    ASSERT_EQ(std::future_status::ready, result.wait_for(REPLY_DEADLINE)) << "the start hangs";
    // The channel must recognise the live listener and refuse with exactly this message, well
    // within the deadline.
    EXPECT_EQ("another process listens on " + path, result.get());
    for (const int fd : queued) {
        ::close(fd);
    }
    ::close(listener);
}

TEST_F(SimulationChannelTest, OfTwoChannelsStartingTogetherOnAStalePathOneListens) {
    // Fifty rounds make a race between the two starts likely to show up if it exists.
    for (int round = 0; round < 50; ++round) {
        { BoundSocket stale(path); }
        std::promise<void> go;
        // A shared future lets both threads wait on the same signal and start together, for the
        // most overlap.
        const auto start = go.get_future().share();
        std::unique_ptr<SimulationChannel> channels[2];
        std::thread starters[2];
        for (int i = 0; i < 2; ++i) {
            starters[i] = std::thread([&, i] {
                start.wait();
                try {
                    // Each thread writes only its own slot, and the slots are read only after both
                    // joins.
                    channels[i] = open();
                } catch (const std::runtime_error&) {
                }
            });
        }
        go.set_value();
        for (auto& starter : starters) {
            starter.join();
        }
        // Exactly one of the two starts may succeed; the loser throws.
        ASSERT_EQ(1, (channels[0] != nullptr) + (channels[1] != nullptr)) << "round " << round;
        // The winner must be the one listening; at the end of the round it is destroyed and
        // removes the path, which the next round's bind needs.
        SimulationClient client(path);  // the one that listens owns the path
        EXPECT_EQ(OK, client.request(R"({"cmd":"offer","service":"ACC"})", REPLY_DEADLINE));
    }
}

// A command family of this test that follows a source of its own: what a connection is sent,
// from the channel's side.
std::shared_ptr<Followers> testFollowers;

// Registered while namespace-scope objects are initialised, before any test runs. The handler adds
// the connection's sink to testFollowers, which must be set before any followTest command, and
// sends an event before reporting success.
const bool testCommandsRegistered = [] {
    SimulationCommands::add({{"followTest", {}, nullptr,
                              [](const Poco::JSON::Object&, const ara::com::simulation::CommandReply& reply,
                                 const std::shared_ptr<ara::com::simulation::EventSink>& sink) {
                                  testFollowers->add(sink);
                                  // Sent before the reply, yet the tests read it after the reply
                                  // line, so the channel delivers a command's own events after its
                                  // answer.
                                  testFollowers->send(R"({"v":1,"event":"during"})");  // while the command runs
                                  reply.succeed(nullptr);
                              }}});
    return true;
}();

/// A connection that follows the test's source.
class FollowingConnection : public SimulationChannelTest {
protected:
    // Publishes this fixture's followers to the registered handler; members are initialised in
    // declaration order, so the channel is open before the follower client connects.
    void SetUp() override {
        testFollowers = followers;
        ASSERT_EQ(OK, follower->request(R"({"cmd":"followTest"})", REPLY_DEADLINE));
    }
    void TearDown() override { testFollowers.reset(); }

    /// Returns once the channel has served everything that happened before: it answers a
    /// connection made now only after it saw what the older ones did.
    void passTheChannel() {
        SimulationClient other(path);
        EXPECT_EQ(OK, other.request(R"({"cmd":"offer","service":"ACC"})", REPLY_DEADLINE));
    }

    std::shared_ptr<Followers> followers = std::make_shared<Followers>();
    std::unique_ptr<SimulationChannel> channel = open();
    std::unique_ptr<SimulationClient> follower = std::make_unique<SimulationClient>(path);
};

TEST_F(FollowingConnection, GetsItsEventsAfterTheReplyUntilItEnds) {
    EXPECT_EQ(R"({"v":1,"event":"during"})", follower->nextLine(REPLY_DEADLINE));
    followers->send(R"({"v":1,"event":"later"})");
    EXPECT_EQ(R"({"v":1,"event":"later"})", follower->nextLine(REPLY_DEADLINE));
    EXPECT_EQ(OK, follower->request(R"({"cmd":"offer","service":"ACC"})", REPLY_DEADLINE));
    // Following a second time still succeeds but does not add the connection again.
    EXPECT_EQ(OK, follower->request(R"({"cmd":"followTest"})", REPLY_DEADLINE));
    EXPECT_EQ(1u, followers->size()) << "a connection follows once";

    // Closing the follower must drop its sink; passTheChannel makes sure the channel has seen the
    // close before the count is checked.
    follower.reset();
    passTheChannel();
    EXPECT_EQ(0u, followers->size());
}

TEST_F(FollowingConnection, IsDroppedWhenItReadsNothing) {
    // Each event is 1018 bytes; the loop sends up to ten times MAX_BACKLOG worth of them and stops
    // as soon as the unread follower is dropped.
    const std::string event = R"({"v":1,"event":")" + std::string(1000, 'x') + R"("})";
    std::size_t sent = 0;
    while (followers->size() > 0 && sent < 10 * SimulationChannel::MAX_BACKLOG / event.size()) {
        followers->send(event);
        ++sent;
    }
    EXPECT_EQ(0u, followers->size());
    // Dropping the follower leaves the channel serving others.
    passTheChannel();
}

TEST_F(SimulationChannelTest, AFollowingClientKeepsItsQuietConnectionOpenUntilInterrupted) {
    auto channel = open(std::chrono::milliseconds(300));
    testFollowers = std::make_shared<Followers>();
    SimulationClient follower(path);
    ASSERT_EQ(OK, follower.request(R"({"cmd":"followTest"})", REPLY_DEADLINE));
    // Connected at the same time as the follower but never sends, so only the idle time-out
    // decides its fate.
    SimulationClient silent(path);  // opened with it, but says nothing

    int interrupt[2];
    ASSERT_EQ(0, ::pipe2(interrupt, O_CLOEXEC));
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> lines;
    std::thread following([&] {
        // The 50 ms keep-alive interval is well under the 300 ms idle time-out, so the following
        // client stays open while silent is closed.
        follower.follow(interrupt[0], std::chrono::milliseconds(50), [&](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex);
            lines.push_back(line);
            changed.notify_all();
        });
    });
    // The silent connection was closed, while the follower, kept alive, still gets the event sent
    // next.
    EXPECT_TRUE(closedByTheChannel(silent));  // the idle time-out passed
    testFollowers->send(R"({"v":1,"event":"later"})");
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Both lines arrive: the one queued while followTest ran, then the later one.
        EXPECT_TRUE(changed.wait_for(lock, REPLY_DEADLINE, [&] { return lines.size() == 2; }));
        EXPECT_EQ((std::vector<std::string>{R"({"v":1,"event":"during"})", R"({"v":1,"event":"later"})"}), lines);
    }
    // One byte on the pipe makes follow return, so the thread can be joined.
    ASSERT_EQ(1, ::write(interrupt[1], "i", 1));
    following.join();
    ::close(interrupt[0]);
    ::close(interrupt[1]);
    testFollowers.reset();
}

// Events coming more often than the follower's keep-alive interval must not keep it from sending
// one: the channel counts only what the follower sends.
TEST_F(SimulationChannelTest, AFollowingClientStaysConnectedWhileEventsKeepComing) {
    // idle / 3 gives the follower a 100 ms keep-alive, while an event comes every 30 ms.
    const auto idle = std::chrono::milliseconds(300);
    auto channel = open(idle);
    testFollowers = std::make_shared<Followers>();
    SimulationClient follower(path);
    ASSERT_EQ(OK, follower.request(R"({"cmd":"followTest"})", REPLY_DEADLINE));

    int interrupt[2];
    ASSERT_EQ(0, ::pipe2(interrupt, O_CLOEXEC));
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t received = 0;
    std::string failure;
    std::thread following([&] {
        try {
            follower.follow(interrupt[0], idle / 3, [&](const std::string&) {
                std::lock_guard<std::mutex> lock(mutex);
                ++received;
                changed.notify_all();
            });
        } catch (const std::runtime_error& error) {
            std::lock_guard<std::mutex> lock(mutex);
            failure = error.what();
        }
        changed.notify_all();
    });
    // An event every 30 ms for four idle time-outs, each one seen before the next is sent.
    std::unique_lock<std::mutex> lock(mutex);
    // Counting starts at 2 because the "during" event is the first line received; 40 ticks at 30
    // ms span about 1.2 s, four idle time-outs, and end with 41 lines received.
    for (std::size_t sent = 2; sent <= 41 && failure.empty(); ++sent) {
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the events' pace, nothing awaited
        testFollowers->send(R"({"v":1,"event":"tick"})");
        lock.lock();
        // Each tick must be seen before the next is sent, unless follow has failed.
        EXPECT_TRUE(changed.wait_for(lock, REPLY_DEADLINE, [&] { return received == sent || !failure.empty(); }));
    }
    // An empty failure means follow never threw, so the channel never closed the connection.
    EXPECT_EQ("", failure);
    EXPECT_EQ(41u, received);
    lock.unlock();
    ASSERT_EQ(1, ::write(interrupt[1], "i", 1));
    following.join();
    ::close(interrupt[0]);
    ::close(interrupt[1]);
    testFollowers.reset();
}

TEST_F(SimulationChannelTest, RefusesAPathThatDoesNotFitASocketAddress) {
    // 24 bytes of directory, a slash and 120 characters make 145 bytes, beyond the 108-byte
    // sun_path on Linux.
    path = directory + "/" + std::string(120, 'x');
    EXPECT_THROW(open(), std::runtime_error);
}

TEST_F(SimulationChannelTest, TheLaterOutputOfACommandFollowsOnItsConnection) {
    ara::com::testing::RecordingTriggerNotificationSkeleton skeleton("ChannelTest");
    skeleton.OfferService();
    // Calls to this method are held unanswered until release is called below.
    skeleton.hold("getParametersElements");
    auto channel = open();
    SimulationClient client(path);
    SimulationClient other(path);
    EXPECT_EQ(R"({"v":1,"id":1,"ok":true,"result":{"events":["ParametersMulticast"]}})",
              client.request(R"({"id":1,"cmd":"triggerListen","events":["ParametersMulticast"]})", REPLY_DEADLINE));
    // Sent without waiting, since the reply comes only after release.
    client.send(R"({"id":2,"cmd":"triggerCall","method":"getParametersElements"})");
    skeleton.waitForCalls(1);
    kpx::services::triggernotification::datatypes::ParametersEvent event;
    event.status = 1;
    // An event sent while the call is outstanding reaches this connection before the call's reply.
    skeleton.ParametersMulticast.Send(event);
    EXPECT_EQ(R"({"v":1,"event":"ParametersMulticast","sample":{"status":1}})", client.nextLine(REPLY_DEADLINE));
    skeleton.release<kpx::services::triggernotification::datatypes::parametersResponse>("getParametersElements");
    EXPECT_EQ(R"({"v":1,"id":2,"ok":true,"result":{"answer":{},"extParams":{}}})", client.nextLine(REPLY_DEADLINE));
    // Another connection got nothing of it.
    EXPECT_EQ(OK, other.request(R"({"cmd":"offer","service":"ACC"})", REPLY_DEADLINE));
}

// An engine side that does not keep up: its commands ("slowTest" {"name"}) are answered only
// when the test answers them, and it writes down when each ran and was answered.
class SlowEngine {
public:
    // Records the run, keeps the reply under the command's name and copies the answers planned for
    // it; the planned answers are given after the lock is released, because answer takes the same
    // non-recursive mutex.
    void run(const std::string& name, const ara::com::simulation::CommandReply& reply) {
        std::vector<std::string> answers;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            trace_.push_back(name + " ran");
            replies_.emplace(name, reply);
            // operator[] yields an empty list for a command with no plan, so nothing is answered
            // when it runs.
            answers = answeredWhenRun_[name];
        }
        changed_.notify_all();
        for (const auto& answering : answers) {
            answer(answering);
        }
    }

    /// While the command runs, these commands (itself among them, for one answered at once) are
    /// answered, in this order.
    void answerWhenRun(const std::string& name, std::vector<std::string> answers) {
        std::lock_guard<std::mutex> lock(mutex_);
        answeredWhenRun_[name] = std::move(answers);
    }

    // The reply is copied under the lock and completed outside it; at throws if the command never
    // ran. The trace gets "answered" before the reply is sent.
    void answer(const std::string& name) {
        std::unique_ptr<ara::com::simulation::CommandReply> reply;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            trace_.push_back(name + " answered");
            reply = std::make_unique<ara::com::simulation::CommandReply>(replies_.at(name));
        }
        reply->succeed(nullptr);
    }

    /// Whether the command ran within the deadline.
    bool waitUntilRan(const std::string& name, std::chrono::milliseconds deadline = REPLY_DEADLINE) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, deadline, [&] { return replies_.count(name) > 0; });
    }

    std::vector<std::string> trace() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return trace_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> trace_;
    // Keyed by name: a second run with the same name keeps the first reply, since emplace does not
    // overwrite.
    std::map<std::string, ara::com::simulation::CommandReply> replies_;
    std::map<std::string, std::vector<std::string>> answeredWhenRun_;
};

std::shared_ptr<SlowEngine> slowEngine;

// The handler hands every slowTest command, with its required "name", to the current slowEngine,
// which the fixture sets.
const bool slowCommandsRegistered = [] {
    SimulationCommands::add({{"slowTest", {"name"}, nullptr,
                              [](const Poco::JSON::Object& command, const ara::com::simulation::CommandReply& reply,
                                 const std::shared_ptr<ara::com::simulation::EventSink>&) {
                                  slowEngine->run(ara::com::simulation::requiredText(command, "name"), reply);
                              }}});
    return true;
}();

// The name is used as both id and name, so each reply line identifies its command; names must
// contain no quotes, as nothing is escaped.
std::string slow(const std::string& name) {
    return R"({"cmd":"slowTest","id":")" + name + R"(","name":")" + name + "\"}";
}

std::string answered(const std::string& name) { return R"({"v":1,"id":")" + name + R"(","ok":true})"; }

class SlowEngineSide : public SimulationChannelTest {
protected:
    // The engine member is initialised before this body runs, so the published pointer is this
    // fixture's engine.
    SlowEngineSide() { slowEngine = engine; }
    ~SlowEngineSide() override { slowEngine.reset(); }

    /// A fresh engine side, for the next case of a table.
    void restartEngine() { slowEngine = engine = std::make_shared<SlowEngine>(); }

    std::shared_ptr<SlowEngine> engine = std::make_shared<SlowEngine>();
};

/// The channel's clock, moved on by the test: a deadline passes when the test says so, and
/// never by itself while a test runs.
class MovableClock {
public:
    // The lambda captures this, so the clock must outlive the channel using it; tests declare the
    // clock first.
    std::function<SimulationChannel::Clock::time_point()> source() {
        return [this] { return SimulationChannel::Clock::now() + std::chrono::nanoseconds(offset_.load()); };
    }
    // Atomic, so the channel's threads read the offset while the test moves it.
    void advance(std::chrono::nanoseconds by) { offset_ += by.count(); }

private:
    std::atomic<std::int64_t> offset_{0};
};

TEST_F(SlowEngineSide, AnOutstandingAnswerHoldsEveryConnectionsNextCommandAndTheConnectionsTakeTurns) {
    // No deadline passes during the test: only answers open the way.
    auto channel = open(SimulationChannel::IDLE_TIMEOUT, std::chrono::minutes(1));
    SimulationClient first(path);
    SimulationClient second(path);
    first.send(slow("a1"));
    ASSERT_TRUE(engine->waitUntilRan("a1"));
    second.send(slow("b1"));
    first.send(slow("a2"));
    // A channel that takes commands while an answer is outstanding runs both here.
    engine->waitUntilRan("b1", std::chrono::milliseconds(200));
    engine->answer("a1");
    ASSERT_TRUE(engine->waitUntilRan("b1"));
    engine->answer("b1");
    ASSERT_TRUE(engine->waitUntilRan("a2"));
    engine->answer("a2");
    // Each command ran only after the one before it was answered, alternating between the
    // connections.
    EXPECT_EQ((std::vector<std::string>{"a1 ran", "a1 answered", "b1 ran", "b1 answered", "a2 ran", "a2 answered"}),
              engine->trace());
    // The first read nothing meanwhile: its replies waited for it and held nobody up.
    EXPECT_EQ(answered("a1"), first.nextLine(REPLY_DEADLINE));
    EXPECT_EQ(answered("a2"), first.nextLine(REPLY_DEADLINE));
    EXPECT_EQ(answered("b1"), second.nextLine(REPLY_DEADLINE));
}

TEST_F(SlowEngineSide, AnAnswerThatDoesNotComeHoldsTheOthersUntilItsDeadlineOrItsConnectionEnds) {
    struct Case {
        const char* name;
        std::chrono::milliseconds answerWait;
        bool closes;
    };
    for (const auto& lost : {Case{"the deadline passes", std::chrono::milliseconds(50), false},
                             Case{"the connection ends", std::chrono::minutes(1), true}}) {
        SCOPED_TRACE(lost.name);
        // In the first case the 50 ms wait ends the hold; in the second the minute-long wait
        // outlasts the test and only the closed connection frees the others.
        auto channel = open(SimulationChannel::IDLE_TIMEOUT, lost.answerWait);
        auto waiting = std::make_unique<SimulationClient>(path);
        waiting->send(slow(lost.name));
        ASSERT_TRUE(engine->waitUntilRan(lost.name));
        if (lost.closes) {
            waiting.reset();
        }
        SimulationClient other(path);
        // The other connection is served while the answer is still outstanding.
        EXPECT_EQ(OK, other.request(R"({"cmd":"offer","service":"ACC"})", REPLY_DEADLINE));
        // The channel is destroyed at the end of each round, removing its socket so the next round
        // can open on the same path.
        engine->answer(lost.name);  // late: still delivered
        if (!lost.closes) {
            EXPECT_EQ(answered(lost.name), waiting->nextLine(REPLY_DEADLINE));
        }
    }
}

TEST_F(SlowEngineSide, ALateOrMissingAnswerLeavesNoHoldBehind) {
    struct Case {
        const char* name;
        std::vector<std::string> answeredWhileNextRuns;
    };
    for (const auto& lost : {Case{"a late answer comes while the next command runs, answered at once", {"a", "next"}},
                             Case{"a late answer comes while the next command runs, answered later", {"a"}},
                             Case{"the answer never comes", {"next"}}}) {
        SCOPED_TRACE(lost.name);
        restartEngine();
        MovableClock clock;
        const auto wait = std::chrono::minutes(1);  // passes only when the clock is moved on
        // An hour of idle time-out and a minute of answer wait, both passing only when the test
        // moves the clock.
        auto channel = open(std::chrono::hours(1), wait, clock.source());
        SimulationClient client(path);
        SimulationClient other(path);
        client.send(slow("a"));
        ASSERT_TRUE(engine->waitUntilRan("a"));
        // Moving the clock by exactly the wait ends a's hold, but the channel notices only when it
        // next reads the clock, which the send below causes.
        clock.advance(wait);  // a's hold ends with its wait
        engine->answerWhenRun("next", lost.answeredWhileNextRuns);
        client.send(slow("next"));  // wakes the channel, which finds the wait over
        ASSERT_TRUE(engine->waitUntilRan("next"));
        // Case by case: {"a","next"} and {"next"} end with next, so next is already answered and c
        // must owe the answer; with {"a"} next itself owes it.
        const bool nextAnsweredAtOnce = lost.answeredWhileNextRuns.back() == "next";
        // The command that owes its answer now; answered at once, it must free the others at once.
        std::string owing = "next";
        if (nextAnsweredAtOnce) {
            owing = "c";
            client.send(slow(owing));
            ASSERT_TRUE(engine->waitUntilRan(owing));
        }
        other.send(slow("d"));
        // A channel that takes d while a command owes its answer runs it here.
        engine->waitUntilRan("d", std::chrono::milliseconds(200));
        engine->answer(owing);
        ASSERT_TRUE(engine->waitUntilRan("d")) << "held after the answer came";
        const auto trace = engine->trace();
        // The last two entries show d ran only after the owed answer came.
        EXPECT_EQ((std::vector<std::string>{owing + " answered", "d ran"}),
                  std::vector<std::string>(trace.end() - 2, trace.end()));

        // The late answer still reaches its client, before the later ones.
        std::vector<std::string> expected;
        // a's reply comes first in the two cases where it was answered late; when it never comes,
        // next's reply is first.
        if (lost.answeredWhileNextRuns.front() == "a") {
            expected.push_back(answered("a"));
        }
        expected.push_back(answered("next"));
        if (nextAnsweredAtOnce) {
            expected.push_back(answered("c"));
        }
        for (const auto& line : expected) {
            EXPECT_EQ(line, client.nextLine(REPLY_DEADLINE));
        }
        // d was held only by the others, so its own reply still reaches the other connection.
        engine->answer("d");
        EXPECT_EQ(answered("d"), other.nextLine(REPLY_DEADLINE));
    }
}

}  // namespace
