/*
 * Exercises PipeSocket, a Poco socket whose implementation is an anonymous pipe, so bytes it sends
 * come back through its own reads. The cases check in-order delivery and the available() counts,
 * and that only pipe implementations can be shared or assigned. They also check end of stream
 * after the write end is shut, refusal of network calls, and that each descriptor is closed once.
 * The last cases cover the retry of a write a signal interrupted and waking a Poco SocketReactor.
 * Each case builds its own pipe; the signal case installs a process-wide SIGUSR1 handler and
 * restores the previous one at its end.
 */
#include "PipeSocket.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include <Poco/Exception.h>
#include <Poco/Net/SocketNotification.h>
#include <Poco/Net/SocketReactor.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Observer.h>
#include <Poco/Thread.h>
#include <gtest/gtest.h>

namespace {

// A closed descriptor makes F_GETFD fail with -1, but a number reused by a newer open reports true
// again, which the close-once case relies on.
bool isOpen(int fd)
{
  return ::fcntl(fd, F_GETFD) != -1;
}

// Null when the implementation is not a PipeSocketImpl; the cases pass it only PipeSocket
// instances.
PipeSocketImpl* pipeOf(const Poco::Net::Socket& socket)
{
  return dynamic_cast<PipeSocketImpl*>(socket.impl());
}

TEST(PipeSocketTest, BytesWrittenAreAvailableAndReadBack)
{
  PipeSocket pipe;
  EXPECT_EQ(0, pipe.available());

  const char out[] = {'w', 'x'};
  EXPECT_EQ(2, pipe.sendBytes(out, 2));
  EXPECT_EQ(2, pipe.available());

  Poco::Net::SocketAddress address("127.0.0.1", 4711);
  char in[2] = {};
  // A pipe has no peer, so the address passed in comes back unchanged, as the next check shows.
  EXPECT_EQ(1, pipe.receiveFrom(in, 1, address));
  EXPECT_EQ('w', in[0]);
  EXPECT_EQ("127.0.0.1:4711", address.toString());
  // The target address plays no part: the byte joins the same pipe, so the next read yields the
  // remaining 'x' and then 'y'.
  EXPECT_EQ(1, pipe.sendTo("y", 1, Poco::Net::SocketAddress("10.0.0.1", 1)));
  EXPECT_EQ(2, pipe.receiveBytes(in, 2));
  EXPECT_EQ(std::string("xy"), std::string(in, 2));
}

TEST(PipeSocketTest, OnlyPipeSocketsCanBeSharedOrAssigned)
{
  PipeSocket pipe;
  // Built from the base Socket reference, the new object shares the implementation instead of
  // opening a second pipe.
  PipeSocket shared(static_cast<const Poco::Net::Socket&>(pipe));
  EXPECT_EQ(pipe.impl(), shared.impl());

  Poco::Net::StreamSocket stream;
  try
  {
    PipeSocket fromStream(stream);
    ADD_FAILURE();
  }
  catch (const Poco::InvalidArgumentException& e)
  {
    EXPECT_EQ("Cannot assign incompatible socket", e.message());
  }
  EXPECT_THROW(shared = stream, Poco::InvalidArgumentException);
  EXPECT_EQ(pipe.impl(), shared.impl());
}

TEST(PipeSocketTest, AfterShutdownOfTheWriteEndReadsEndAndWritesAreProgramErrors)
{
  PipeSocket pipe;
  pipe.sendBytes("z", 1);
  // After shutdownSend the byte already written is still read, and the next read returns 0 as end
  // of stream; a later send fails its assertion that the write descriptor is not -1.
  pipe.impl()->shutdownSend();

  char in = 0;
  EXPECT_EQ(1, pipe.receiveBytes(&in, 1));
  EXPECT_EQ(0, pipe.receiveBytes(&in, 1));
  try
  {
    pipe.sendBytes("z", 1);
    ADD_FAILURE();
  }
  catch (const Poco::AssertionViolationException& e)
  {
    EXPECT_NE(std::string::npos, e.message().find("_writefd != -1"));
  }
}

TEST(PipeSocketTest, NetworkOperationsFailOnAPipe)
{
  PipeSocket pipe;
  EXPECT_THROW(pipe.connect(Poco::Net::SocketAddress("127.0.0.1", 9)), Poco::Exception);
  EXPECT_THROW(pipe.bind(Poco::Net::SocketAddress("127.0.0.1", 0)), Poco::Exception);
}

TEST(PipeSocketTest, EachEndIsClosedExactlyOnce)
{
  int readEnd = -1;
  int writeEnd = -1;
  {
    PipeSocket pipe;
    readEnd = pipeOf(pipe)->readDescriptor();
    writeEnd = pipeOf(pipe)->writeDescriptor();
  }
  EXPECT_FALSE(isOpen(readEnd));
  EXPECT_FALSE(isOpen(writeEnd));

  int reused[2] = {-1, -1};
  {
    PipeSocket pipe;
    // An explicit close followed by the destructor. pipe() hands out the lowest free numbers, here
    // the two just freed, so a second close by the destructor would shut the new pipe and the
    // checks below would fail.
    pipe.impl()->close();
    ASSERT_EQ(0, ::pipe(reused));  // takes the numbers just freed
  }
  EXPECT_TRUE(isOpen(reused[0]));
  EXPECT_TRUE(isOpen(reused[1]));
  ::close(reused[0]);
  ::close(reused[1]);
}

std::atomic<int> signalsHandled{0};
void onSignal(int)
{
  signalsHandled.fetch_add(1);
}

// The state letter of a thread of this process, from /proc.
char threadState(long tid)
{
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The command name in parentheses may itself hold ')' or spaces, so the last ')' is searched and
  // the state letter is two characters after it, e.g. 'S' in "42 (a) b) S 1"; a missing file or
  // short line gives '?'.
  const auto end = line.rfind(')');
  return end == std::string::npos || end + 2 >= line.size() ? '?' : line[end + 2];
}

TEST(PipeSocketTest, AWriteInterruptedByASignalIsRepeatedAndDelivers)
{
  signalsHandled.store(0);  // the count is the process's, over every run of this test
  struct sigaction action = {};
  action.sa_handler = &onSignal;  // no SA_RESTART: the blocked write fails with EINTR
  struct sigaction previous = {};
  ASSERT_EQ(0, ::sigaction(SIGUSR1, &action, &previous));

  PipeSocket pipe;
  // F_GETPIPE_SZ gives the pipe's capacity, so writing exactly that many bytes fills it without
  // blocking, and the next write must wait.
  std::vector<char> fill(static_cast<std::size_t>(::fcntl(pipeOf(pipe)->writeDescriptor(), F_GETPIPE_SZ)), 'f');
  ASSERT_EQ(static_cast<int>(fill.size()), pipe.sendBytes(fill.data(), static_cast<int>(fill.size())));

  std::promise<long> writerTid;
  std::atomic<pthread_t> writerHandle{};
  auto written = std::async(std::launch::async, [&] {
    writerHandle = ::pthread_self();
    writerTid.set_value(::syscall(SYS_gettid));
    return pipe.sendBytes("!", 1);  // blocks: the pipe is full
  });
  const long tid = writerTid.get_future().get();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // 'S' means the writer sleeps, here inside the blocked write; the 10-second deadline keeps a
  // state that never shows from hanging the test.
  while (threadState(tid) != 'S' && std::chrono::steady_clock::now() < deadline)
  {
    std::this_thread::yield();
  }
  // The signal is aimed at the writer thread, so its write, and no other thread's call, returns
  // EINTR.
  ASSERT_EQ(0, ::pthread_kill(writerHandle.load(), SIGUSR1));
  // Draining starts only after the handler ran, so the interruption happens while the pipe is
  // still full.
  while (signalsHandled.load() == 0 && std::chrono::steady_clock::now() < deadline)
  {
    std::this_thread::yield();
  }

  std::vector<char> drained(fill.size());
  std::size_t total = 0;
  // A read may return fewer bytes than asked, so the loop runs until the whole fill is back; the
  // freed room lets the repeated write finish.
  while (total < drained.size())
  {
    total += static_cast<std::size_t>(pipe.receiveBytes(drained.data() + total, static_cast<int>(drained.size() - total)));
  }
  ASSERT_EQ(std::future_status::ready, written.wait_for(std::chrono::seconds(10)));
  // 1 means the write was repeated after EINTR instead of failing; the '!' then follows the fill,
  // and a count of 1 shows a single signal was handled.
  EXPECT_EQ(1, written.get());
  char last = 0;
  EXPECT_EQ(1, pipe.receiveBytes(&last, 1));
  EXPECT_EQ('!', last);
  EXPECT_EQ(1, signalsHandled.load());
  ::sigaction(SIGUSR1, &previous, nullptr);
}

// The connection manager's use: another thread wakes the reactor through the pipe.
class WakeUpHandler
{
public:
  WakeUpHandler(PipeSocket& pipe, Poco::Net::SocketReactor& reactor) : m_pipe(pipe), m_reactor(reactor) {}
  // Poco's Observer duplicates the notification before the call, so the handler releases it. Every
  // available byte is read so readiness does not persist, then stopping the reactor ends run() on
  // its thread.
  void onReadable(Poco::Net::ReadableNotification* notification)
  {
    notification->release();
    char byte = 0;
    while (m_pipe.available() > 0)
    {
      m_pipe.receiveBytes(&byte, 1);
      received.push_back(byte);
    }
    m_reactor.stop();
  }
  std::string received;

private:
  PipeSocket& m_pipe;
  Poco::Net::SocketReactor& m_reactor;
};

TEST(PipeSocketTest, AWrittenByteWakesTheSocketReactor)
{
  PipeSocket pipe;
  Poco::Net::SocketReactor reactor;
  WakeUpHandler handler(pipe, reactor);
  reactor.addEventHandler(pipe, Poco::Observer<WakeUpHandler, Poco::Net::ReadableNotification>(handler, &WakeUpHandler::onReadable));
  Poco::Thread thread;
  thread.start(reactor);

  pipe.sendBytes("!", 1);

  // tryJoin waits up to 10000 ms; the thread ends only after onReadable stopped the reactor.
  ASSERT_TRUE(thread.tryJoin(10000));
  EXPECT_EQ("!", handler.received);
  reactor.removeEventHandler(pipe, Poco::Observer<WakeUpHandler, Poco::Net::ReadableNotification>(handler, &WakeUpHandler::onReadable));
}

}  // namespace
