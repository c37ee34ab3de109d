/*
 * A fake HTTP service registry for tests: a Poco HTTPServer on the registry address whose handler
 * turns each request into a RegistryRequest, picks an answer under the mutex, journals the request
 * and passes it to an optional observer before replying. Answers come first from per-method
 * queues, then from failure statuses keyed by method and target, and otherwise from an in-memory
 * store of entries that PUT creates, DELETE removes, HEAD probes and GET lists. While the server
 * runs, tests read the journal, wait for a request count, drop entries and set or clear failures.
 * Requests are served only after start; stop, also run by the destructor, joins the server's
 * threads.
 */
#include "ServiceLib/testing/FakeServiceRegistry.h"

#include <chrono>
#include <sstream>

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/JSON/Stringifier.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/String.h>
#include <Poco/StreamCopier.h>
#include <Poco/ThreadPool.h>
#include <Poco/URI.h>
#include <Poco/UUIDGenerator.h>

#include "ServiceLib/testing/NetworkNamespace.h"

namespace Zuno {
namespace Service {
namespace testing {

using Poco::Net::HTTPResponse;

namespace {

// Compact JSON text of a value, used both for the stored entries and for answer bodies.
std::string jsonText(const Poco::Dynamic::Var& value)
{
  std::ostringstream out;
  Poco::JSON::Stringifier::condense(value, out);
  return out.str();
}

// The decoded path segment after "/" and the decoded query value of "name", if any.
void splitTarget(const std::string& target, std::string& segment, std::string& name)
{
  // A target that Poco cannot parse throws here, and ownAnswer turns that into 400.
  const Poco::URI uri(target);
  // substr(1) drops the leading "/": "/abc?name=x" gives segment "abc" and name "x", and "/" gives
  // an empty segment.
  segment = uri.getPath().empty() ? std::string() : uri.getPath().substr(1);
  // A later "name" parameter overwrites an earlier one, and name is left untouched when the
  // parameter is absent.
  for (const auto& parameter : uri.getQueryParameters())
  {
    if (parameter.first == "name")
    {
      name = parameter.second;
    }
  }
}

}  // namespace

// Header names compare case-insensitively, and header returns the first field that matches.
bool RegistryRequest::hasHeader(const std::string& name) const
{
  for (const auto& field : headers)
  {
    if (Poco::icompare(field.first, name) == 0)
    {
      return true;
    }
  }
  return false;
}

std::string RegistryRequest::header(const std::string& name) const
{
  for (const auto& field : headers)
  {
    if (Poco::icompare(field.first, name) == 0)
    {
      return field.second;
    }
  }
  // An absent header and an empty value both give an empty string here; hasHeader tells them
  // apart.
  return std::string();
}

// Duplicate header names collapse in the JSON object, because set keeps the last value; status and
// location are the answer the registry gave.
std::string RegistryRequest::toJson() const
{
  Poco::JSON::Object::Ptr object(new Poco::JSON::Object());
  Poco::JSON::Object::Ptr fields(new Poco::JSON::Object());
  for (const auto& field : headers)
  {
    fields->set(field.first, field.second);
  }
  object->set("method", method);
  object->set("target", target);
  object->set("version", version);
  object->set("headers", fields);
  object->set("body", body);
  object->set("status", status);
  object->set("location", location);
  return jsonText(object);
}

// The factory creates one of these per request, and each one only forwards to
// FakeServiceRegistry::handle.
class FakeServiceRegistry::Handler : public Poco::Net::HTTPRequestHandler
{
public:
  explicit Handler(FakeServiceRegistry& registry) : m_registry(registry) {}

  void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override
  {
    m_registry.handle(request, response);
  }

private:
  FakeServiceRegistry& m_registry;
};

class FakeServiceRegistry::HandlerFactory : public Poco::Net::HTTPRequestHandlerFactory
{
public:
  explicit HandlerFactory(FakeServiceRegistry& registry) : m_registry(registry) {}

  Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override
  {
    return new Handler(m_registry);
  }

private:
  FakeServiceRegistry& m_registry;
};

FakeServiceRegistry::FakeServiceRegistry(std::uint16_t port) : m_port(port) {}

FakeServiceRegistry::~FakeServiceRegistry()
{
  stop();
}

void FakeServiceRegistry::start()
{
  // Listening is refused unless loopback is the only interface, so the fake can never answer on a
  // real network.
  if (!onlyLoopbackNetwork())
  {
    throw Poco::IllegalStateException("the fake service registry listens only in a network namespace of its own");
  }
  Poco::Net::ServerSocket socket;
  // Binds IPv6 only, with address and port reuse, on the registry address and the given port.
  socket.bind6(Poco::Net::SocketAddress(ServiceRegistryConnection::ADDRESS, m_port), true, true, true);
  socket.listen();
  Poco::Net::HTTPServerParams::Ptr params(new Poco::Net::HTTPServerParams());
  params->setMaxThreads(4);
  // Threads of its own, joined at stop: none may outlive the registry.
  m_threads = std::make_unique<Poco::ThreadPool>(1, 4);
  // The server takes the factory; the pool is passed by reference and must outlive the server,
  // which is why stop resets the server before joining the pool.
  m_server = std::make_unique<Poco::Net::HTTPServer>(new HandlerFactory(*this), *m_threads, socket, params);
  m_server->start();
}

void FakeServiceRegistry::stop()
{
  if (m_server)
  {
    // stopAll(true) also aborts open connections; the m_server check makes a second stop, or a
    // stop without start, do nothing.
    m_server->stopAll(true);
    m_server.reset();
    m_threads->joinAll();
    m_threads.reset();
  }
}

// handle reads the observer without the mutex on server threads, so set it before start.
void FakeServiceRegistry::setObserver(std::function<void(const RegistryRequest&)> observer)
{
  m_observer = std::move(observer);
}

std::map<std::string, std::string> FakeServiceRegistry::entries() const
{
  // The copy is taken under the lock, so server threads may keep adding entries meanwhile.
  qev::MutexLock lock(m_mutex);
  std::map<std::string, std::string> texts;
  for (const auto& entry : m_entries)
  {
    texts[entry.first] = entry.second.json;
  }
  return texts;
}

bool FakeServiceRegistry::dropEntry(const std::string& id)
{
  qev::MutexLock lock(m_mutex);
  // Returns true only when an entry with that id existed.
  return m_entries.erase(id) != 0;
}

std::vector<RegistryRequest> FakeServiceRegistry::journal() const
{
  qev::MutexLock lock(m_mutex);
  return m_journal;
}

bool FakeServiceRegistry::waitForRequests(std::size_t count) const
{
  qev::MutexLock lock(m_mutex);
  // Waits at most 30 seconds and returns false if fewer than count requests were journalled by
  // then; a count of 0 returns true at once.
  return lock.waitFor(m_journalled, std::chrono::seconds(30),
                      [&]() QEV_NO_THREAD_SAFETY_ANALYSIS { return m_journal.size() >= count; });
}

void FakeServiceRegistry::queueAnswers(const std::string& method, std::vector<RegistryAnswer> answers)
{
  qev::MutexLock lock(m_mutex);
  // Answers are appended in order, and each request with this method consumes one from the front.
  auto& queue = m_queued[method];
  queue.insert(queue.end(), answers.begin(), answers.end());
}

void FakeServiceRegistry::setFailure(const std::string& method, const std::string& target, int status)
{
  qev::MutexLock lock(m_mutex);
  // Setting the same method and target again replaces the status; either part may be "*", which
  // answer treats as matching anything.
  m_failures[{method, target}] = status;
}

void FakeServiceRegistry::clearFailures()
{
  qev::MutexLock lock(m_mutex);
  m_failures.clear();
}

void FakeServiceRegistry::handle(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response)
{
  RegistryRequest received;
  received.method = request.getMethod();
  received.target = request.getURI();
  received.version = request.getVersion();
  // Headers keep the request's order, and duplicates are kept.
  for (const auto& field : request)
  {
    received.headers.emplace_back(field.first, field.second);
  }
  Poco::StreamCopier::copyToString(request.stream(), received.body);

  RegistryAnswer answer;
  {
    qev::MutexLock lock(m_mutex);
    // The answer is chosen under the same lock as the queues, failures and entries, since up to
    // four server threads may run handle at once.
    answer = this->answer(received);
    received.status = answer.status;
    for (const auto& field : answer.headers)
    {
      if (Poco::icompare(field.first, "Location") == 0)
      {
        received.location = field.second;
      }
    }
    // Journalled before the answer goes out, so a client that has its answer finds it here.
    m_journal.push_back(received);
    m_journalled.notify_all();
  }
  // The observer runs after the lock is released and before the response is sent.
  if (m_observer)
  {
    m_observer(received);
  }

  response.setStatusAndReason(static_cast<HTTPResponse::HTTPStatus>(answer.status));
  for (const auto& field : answer.headers)
  {
    response.add(field.first, field.second);
  }
  // A HEAD response carries the status and headers only, with Content-Length 0.
  if (received.method == "HEAD")
  {
    response.setContentLength(0);
    response.send();
    return;
  }
  // Only a non-empty body gets a JSON content type.
  if (!answer.body.empty())
  {
    response.setContentType("application/json");
  }
  response.sendBuffer(answer.body.data(), answer.body.size());
}

RegistryAnswer FakeServiceRegistry::answer(const RegistryRequest& request)
{
  // Queued answers take precedence over failures. A queued status of 0 is consumed but falls
  // through to ownAnswer: queueing {0} then {503} for GET gives the store's answer first, then
  // 503.
  auto queued = m_queued.find(request.method);
  if (queued != m_queued.end() && !queued->second.empty())
  {
    RegistryAnswer next = queued->second.front();
    queued->second.pop_front();
    if (next.status != 0)
    {
      return next;
    }
    return ownAnswer(request);
  }
  // Failures are checked from the most specific key to the least. With ("GET","*")=503 and
  // ("*","/x")=404, GET /x gets 503. The target compares as raw text, query included.
  for (const auto& key : {std::make_pair(request.method, request.target), std::make_pair(request.method, std::string("*")),
                          std::make_pair(std::string("*"), request.target), std::make_pair(std::string("*"), std::string("*"))})
  {
    const auto failure = m_failures.find(key);
    if (failure != m_failures.end())
    {
      return RegistryAnswer{failure->second, {}, ""};
    }
  }
  return ownAnswer(request);
}

RegistryAnswer FakeServiceRegistry::ownAnswer(const RegistryRequest& request)
{
  std::string segment;
  std::string name;
  try
  {
    splitTarget(request.target, segment, name);
  }
  catch (const Poco::Exception&)
  {
    return RegistryAnswer{HTTPResponse::HTTP_BAD_REQUEST, {}, ""};
  }
  // PUT to any non-empty segment creates a new entry, and that segment becomes the name that GET
  // ?name= filters by.
  if (request.method == "PUT" && !segment.empty())
  {
    Poco::JSON::Object::Ptr record;
    try
    {
      // A body that is not a JSON object throws here too, because extract fails, so it is also
      // answered 400.
      record = Poco::JSON::Parser().parse(request.body).extract<Poco::JSON::Object::Ptr>();
    }
    catch (const Poco::Exception&)
    {
      return RegistryAnswer{HTTPResponse::HTTP_BAD_REQUEST, {}, ""};
    }
    // A random UUID becomes the id, and the "id" and "uri" fields override any of the same name in
    // the body.
    const std::string id = Poco::UUIDGenerator::defaultGenerator().createRandom().toString();
    record->set("id", id);
    record->set("uri", "/" + id);
    m_entries[id] = Entry{segment, jsonText(record)};
    return RegistryAnswer{HTTPResponse::HTTP_CREATED, {{"Location", "/" + id}}, jsonText(record)};
  }
  if (request.method == "DELETE" && !segment.empty())
  {
    // For DELETE the segment is the entry's id, whereas for PUT it is the name.
    return RegistryAnswer{m_entries.erase(segment) != 0 ? HTTPResponse::HTTP_OK : HTTPResponse::HTTP_NOT_FOUND, {}, ""};
  }
  if (request.method == "HEAD")
  {
    // HEAD of "/" always gets 200; otherwise the status tells whether an entry with that id
    // exists.
    return RegistryAnswer{segment.empty() || m_entries.count(segment) != 0 ? HTTPResponse::HTTP_OK
                                                                             : HTTPResponse::HTTP_NOT_FOUND,
                          {},
                          ""};
  }
  // GET of "/" lists the matching entries as {"data":[...]}, and an empty name matches every
  // entry.
  if (request.method == "GET" && segment.empty())
  {
    Poco::JSON::Array::Ptr data(new Poco::JSON::Array());
    for (const auto& entry : m_entries)
    {
      if (name.empty() || entry.second.name == name)
      {
        data->add(Poco::JSON::Parser().parse(entry.second.json));
      }
    }
    Poco::JSON::Object::Ptr list(new Poco::JSON::Object());
    list->set("data", data);
    return RegistryAnswer{HTTPResponse::HTTP_OK, {}, jsonText(list)};
  }
  // Every other request gets 405, including GET of a single id, and PUT or DELETE of "/".
  return RegistryAnswer{HTTPResponse::HTTP_METHOD_NOT_ALLOWED, {}, ""};
}

}  // namespace testing
}  // namespace Service
}  // namespace Zuno
