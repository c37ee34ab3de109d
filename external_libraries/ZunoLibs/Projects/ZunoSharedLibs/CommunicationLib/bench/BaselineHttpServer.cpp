// zuno-baseline-http-server: the least a Poco HTTP server does to answer GET with fixed bytes,
// the baseline the test server's GET is measured against (http_get_bench.sh).
//
//   zuno-baseline-http-server --port N --body FILE [--handoff]
//
// With --handoff each request is handed to one worker thread, which makes its answer (a copy of
// the body), and the server thread waits for that answer before it sends it: the least a
// server costs whose data belongs to one thread. Same pool and connection settings as the web
// interface's servers. SIGTERM or SIGINT end it.

#include <signal.h>

#include <condition_variable>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/NumberParser.h>
#include <Poco/ThreadPool.h>

#include "ThreadSafety/Mutex.h"

namespace {

class FixedBodyHandler : public Poco::Net::HTTPRequestHandler
{
public:
  explicit FixedBodyHandler(const std::string& body) : m_body(body) {}

  void handleRequest(Poco::Net::HTTPServerRequest&, Poco::Net::HTTPServerResponse& response) override
  {
    response.setContentType("application/json; charset=utf-8");
    response.sendBuffer(m_body.data(), m_body.size());
  }

private:
  const std::string& m_body;
};

// The one thread that makes every answer. Each request waits on a condition of its own, so
// an answer wakes only its server thread; the worker takes every request queued when it wakes.
//
// Threads: the server threads call answer(); the worker thread runs work(). m_mutex guards the
// queue, each job's answer and its done flag, and the stop flag; nobody waits while holding it
// but on a condition variable.
class Worker
{
public:
  explicit Worker(const std::string& body) : m_body(body), m_thread([this] { work(); }) {}
  ~Worker()
  {
    {
      qev::MutexLock lock(m_mutex);
      m_stopped = true;
    }
    m_wake.notify_one();
    m_thread.join();
  }

  std::string answer() QEV_EXCLUDES(m_mutex)
  {
    Job job;
    qev::MutexLock lock(m_mutex);
    m_queue.push_back(&job);
    if (m_queue.size() == 1)
    {
      m_wake.notify_one();
    }
    lock.wait(job.done, [&job] { return job.answered; });
    return std::move(job.answer);
  }

private:
  struct Job
  {
    std::condition_variable done;
    std::string answer;
    bool answered = false;
  };

  void work() QEV_EXCLUDES(m_mutex)
  {
    std::vector<Job*> taken;
    qev::MutexLock lock(m_mutex);
    for (;;)
    {
      lock.wait(m_wake, [this]() QEV_REQUIRES(m_mutex) { return m_stopped || !m_queue.empty(); });
      if (m_stopped)
      {
        return;
      }
      taken.swap(m_queue);
      lock.unlock();
      std::vector<std::string> answers;
      answers.reserve(taken.size());
      for (std::size_t i = 0; i < taken.size(); ++i)
      {
        answers.push_back(m_body);
      }
      lock.lock();
      for (std::size_t i = 0; i < taken.size(); ++i)
      {
        taken[i]->answer = std::move(answers[i]);
        taken[i]->answered = true;
        taken[i]->done.notify_one();
      }
      taken.clear();
    }
  }

  const std::string& m_body;
  qev::Mutex m_mutex;
  std::condition_variable m_wake;
  std::vector<Job*> m_queue QEV_GUARDED_BY(m_mutex);
  bool m_stopped QEV_GUARDED_BY(m_mutex) = false;
  std::thread m_thread;
};

class HandoffHandler : public Poco::Net::HTTPRequestHandler
{
public:
  explicit HandoffHandler(Worker& worker) : m_worker(worker) {}

  void handleRequest(Poco::Net::HTTPServerRequest&, Poco::Net::HTTPServerResponse& response) override
  {
    const std::string answer = m_worker.answer();
    response.setContentType("application/json; charset=utf-8");
    response.sendBuffer(answer.data(), answer.size());
  }

private:
  Worker& m_worker;
};

class FixedBodyFactory : public Poco::Net::HTTPRequestHandlerFactory
{
public:
  FixedBodyFactory(std::string body, bool handoff)
    : m_body(std::move(body)), m_worker(handoff ? new Worker(m_body) : nullptr)
  {
  }

  Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override
  {
    if (m_worker)
    {
      return new HandoffHandler(*m_worker);
    }
    return new FixedBodyHandler(m_body);
  }

private:
  const std::string m_body;
  const std::unique_ptr<Worker> m_worker;
};

}  // namespace

int main(int argc, char** argv)
{
  unsigned port = 0;
  std::string body;
  bool handoff = false;
  bool understood = true;
  for (int i = 1; i < argc && understood; ++i)
  {
    const std::string option = argv[i];
    const bool hasValue = i + 1 < argc;
    if (option == "--handoff")
    {
      handoff = true;
    }
    else if (option == "--port" && hasValue)
    {
      understood = Poco::NumberParser::tryParseUnsigned(argv[++i], port);
    }
    else if (option == "--body" && hasValue)
    {
      std::ifstream file(argv[++i], std::ios::binary);
      std::ostringstream text;
      text << file.rdbuf();
      body = text.str();
    }
    else
    {
      understood = false;
    }
  }
  if (!understood)
  {
    std::cerr << "usage: zuno-baseline-http-server --port N --body FILE [--handoff]" << std::endl;
    return 2;
  }

  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  Poco::ThreadPool pool("baseline", 2, 200, 60);
  Poco::Net::HTTPServerParams::Ptr params(new Poco::Net::HTTPServerParams());
  params->setKeepAliveTimeout(Poco::Timespan(60, 0));
  params->setMaxKeepAliveRequests(0);
  params->setMaxThreads(200);
  Poco::Net::ServerSocket socket;
  socket.bind(Poco::Net::SocketAddress("::1", static_cast<Poco::UInt16>(port)), true, false);
  socket.listen(64);
  Poco::Net::HTTPServer server(new FixedBodyFactory(body, handoff), pool, socket, params);
  server.start();
  std::cout << "listening on [::1]:" << port << std::endl;

  int signal = 0;
  sigwait(&stopSignals, &signal);
  server.stopAll(true);
  return 0;
}
