#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ServiceRegistryConnection.h"
#include "ThreadSafety/Mutex.h"

namespace Poco {
class ThreadPool;
namespace Net {
class HTTPServer;
class HTTPServerRequest;
class HTTPServerResponse;
}  // namespace Net
}  // namespace Poco

namespace Zuno {
namespace Service {
namespace testing {

using Headers = std::vector<std::pair<std::string, std::string>>;

/// One request as the fake registry received it, with the answer it got.
struct RegistryRequest
{
  std::string method;
  std::string target;
  std::string version;
  Headers headers;
  std::string body;
  int status = 0;
  /// The "Location" of the answer, empty when it had none.
  std::string location;

  bool hasHeader(const std::string& name) const;
  /// The value of the first field of that name (any case), empty when there is none.
  std::string header(const std::string& name) const;
  /// {"method":..,"target":..,"version":..,"headers":{..},"body":..,"status":..,"location":..}
  std::string toJson() const;
};

/// An answer that replaces the registry's own for one request.
struct RegistryAnswer
{
  /// 0: the registry's own answer.
  int status = 0;
  Headers headers;
  std::string body;
};

/// A local service registry for tests, on [::1]:port (80 by default, so only inside a network
/// namespace of the test's own: start refuses otherwise). It keeps entries the way a registry
/// does: PUT "/<name>" stores the JSON body as a new entry and answers 201 with "Location"
/// "/<id>"; DELETE "/<id>" removes it (200, or 404); GET "/" lists {"data": [entries]}, "?name="
/// only those of the name; HEAD "/" answers 200 and HEAD "/<id>" 200 or 404; anything else 405.
/// Every request is journalled with its answer. Failure modes: answers queued for the next
/// requests of a method, a status for every request of a method and target, entries dropped
/// behind the client's back, and stop (connections refused).
///
/// Threads: requests are answered on the server's threads; every other operation from any
/// thread. m_mutex guards the entries, the journal and the modes; the observer runs without it.
class FakeServiceRegistry
{
public:
  explicit FakeServiceRegistry(std::uint16_t port = ServiceRegistryConnection::PORT);
  ~FakeServiceRegistry();

  FakeServiceRegistry(const FakeServiceRegistry&) = delete;
  FakeServiceRegistry& operator=(const FakeServiceRegistry&) = delete;

  /// Listens; Poco::IllegalStateException when the network is not a namespace of its own.
  void start();
  void stop();

  /// Called for every request after it was journalled, on the server's thread (set it before
  /// start).
  void setObserver(std::function<void(const RegistryRequest&)> observer);

  /// Entry id -> the entry's JSON text.
  std::map<std::string, std::string> entries() const;
  /// The registry forgets the entry; false when it has none of that id.
  bool dropEntry(const std::string& id);

  std::vector<RegistryRequest> journal() const;
  /// Waits (generous deadline) until at least count requests were journalled.
  bool waitForRequests(std::size_t count) const;

  /// The next requests of the method get these answers, one each, in order.
  void queueAnswers(const std::string& method, std::vector<RegistryAnswer> answers);
  /// Every request of the method ("*": any) for the target ("*": any) is answered with the
  /// status until clearFailures.
  void setFailure(const std::string& method, const std::string& target, int status);
  void clearFailures();

private:
  class Handler;
  class HandlerFactory;

  struct Entry
  {
    std::string name;
    std::string json;
  };

  void handle(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) QEV_EXCLUDES(m_mutex);
  RegistryAnswer answer(const RegistryRequest& request) QEV_REQUIRES(m_mutex);
  RegistryAnswer ownAnswer(const RegistryRequest& request) QEV_REQUIRES(m_mutex);

  std::uint16_t m_port;
  std::unique_ptr<Poco::ThreadPool> m_threads;
  std::unique_ptr<Poco::Net::HTTPServer> m_server;
  std::function<void(const RegistryRequest&)> m_observer;
  mutable qev::Mutex m_mutex;
  mutable std::condition_variable m_journalled;
  std::map<std::string, Entry> m_entries QEV_GUARDED_BY(m_mutex);
  std::vector<RegistryRequest> m_journal QEV_GUARDED_BY(m_mutex);
  std::map<std::string, std::deque<RegistryAnswer>> m_queued QEV_GUARDED_BY(m_mutex);
  std::map<std::pair<std::string, std::string>, int> m_failures QEV_GUARDED_BY(m_mutex);
};

}  // namespace testing
}  // namespace Service
}  // namespace Zuno
