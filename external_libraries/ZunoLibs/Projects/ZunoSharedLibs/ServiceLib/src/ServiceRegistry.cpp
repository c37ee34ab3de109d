/*
 * Talks HTTP to the local service registry. PUT /<name> with the record as JSON registers a
 * service, and the registry id comes back as the first path segment of the Location header. DELETE
 * /<id> removes an entry, and GET / (optionally with ?name=) returns {"data": [...]} holding the
 * records. Each ServiceRegistryAbstraction call opens its own keep-alive RegistrySession and sends
 * all its requests over it. Answer bodies are read up to REGISTRY_ANSWER_LIMIT so the connection
 * can carry the next request; a longer body makes the session drop the connection.
 */
#include "ServiceRegistry.h"

#include <istream>
#include <sstream>

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Stringifier.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Timespan.h>
#include <Poco/URI.h>
#include <Poco/UUID.h>

#include "Data/AttributeValueStringable.h"
#include "Logging/Log.h"
#include "MicroServiceInfo.h"
#include "ServiceRegistryConnection.h"
#include "Util/JSONTools.h"

namespace Zuno {

using Poco::Net::HTTPMessage;
using Poco::Net::HTTPRequest;
using Poco::Net::HTTPResponse;

namespace {

// Every delimiter of RFC 3986 besides what Poco::URI::encode escapes anyway (controls, blank,
// "%" and the characters that are never allowed).
const std::string RESERVED = "/?#[]@!$&'()*+,;=:";

// Example: "a/b c" becomes "a%2Fb%20c", so a name cannot add a path segment, query or fragment of
// its own.
std::string percentEncoded(const std::string& text)
{
  std::string encoded;
  Poco::URI::encode(text, RESERVED, encoded);
  return encoded;
}

// The session of one abstraction operation: keep-alive, reused for at most 30 s of idleness.
class RegistrySession : public Poco::Net::HTTPClientSession
{
public:
  // The constructor does not connect; the session connects on its first request.
  RegistrySession() : HTTPClientSession(ServiceRegistryConnection::ADDRESS, ServiceRegistryConnection::PORT)
  {
    setKeepAlive(true);
    setKeepAliveTimeout(Poco::Timespan(30, 0));
  }
};

// Reads at most REGISTRY_ANSWER_LIMIT bytes; false when the body goes on beyond them.
bool readLimited(std::istream& in, std::string& text)
{
  text.clear();
  char buffer[8192];
  // A full read leaves the stream good. The last, partial read fails but still has gcount() > 0,
  // so it is handled once more. The loop ends when nothing more is read.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
  {
    const auto count = static_cast<std::size_t>(in.gcount());
    if (text.size() + count > REGISTRY_ANSWER_LIMIT)
    {
      // Example: with limit L and L − 100 bytes held, a further 8192 append only 100, so text
      // keeps exactly L bytes and the rest stays unread. A body of exactly L bytes still returns
      // true.
      text.append(buffer, REGISTRY_ANSWER_LIMIT - text.size());
      return false;
    }
    text.append(buffer, count);
  }
  return true;
}

// Copies a body into the log at the priority, without prefix and level word.
void copyToLog(const std::string& body, Poco::Message::Priority priority)
{
  // Checked first so that a large body is not formatted when the level is off.
  if (Logging::Log::IsLogLevelActive(priority))
  {
    Logging::LogStream(Logging::Log::Logger(), priority) << body << '\n';
  }
}

// Reads the answer body (so the connection can carry the next request) and copies it to the
// trace log. A body beyond the limit is not read on: the connection is dropped instead.
void consumeAnswer(Poco::Net::HTTPClientSession& session, std::istream& in)
{
  std::string body;
  if (!readLimited(in, body))
  {
    // Unread bytes would be taken as the start of the next response, so the connection is closed;
    // the truncated part is still logged.
    session.reset();
  }
  copyToLog(body, Poco::Message::PRIO_TRACE);
}

std::string nameForLog(const MicroServiceInfo& record)
{
  try
  {
    return record.getName();
  }
  catch (const Poco::Exception&)
  {
    return std::string();
  }
}

// Removes the entries of [first, last) over the session; stops at the first failure unless
// every entry is to be tried.
bool removeEach(Poco::Net::HTTPClientSession& session, std::vector<MicroServiceInfo>::const_iterator first,
                std::vector<MicroServiceInfo>::const_iterator last, bool tryEvery)
{
  bool removed = true;
  for (auto record = first; record != last; ++record)
  {
    // Only RegistryRemoval::Removed counts; an entry the registry no longer has is a failure here.
    if (!unregisterServicePriv(session, *record))
    {
      removed = false;
      if (!tryEvery)
      {
        return false;
      }
      continue;
    }
    // The registry may have closed the connection after answering; the reset comes before the next
    // request on this session.
    if (!session.connected())
    {
      ZUNO_LOG_INFO << "reconnect to SR" << '\n';
      session.reset();
    }
  }
  return removed;
}

}  // namespace

std::string registryPath(const std::string& segment)
{
  // Example: "x y" gives "/x%20y".
  return "/" + percentEncoded(segment);
}

void logResponse(const HTTPResponse& answer)
{
  if (!Logging::Log::IsLogLevelActive(Poco::Message::PRIO_TRACE))
  {
    return;
  }
  ZUNO_LOG_TRACE << answer.getStatus() << ' ' << answer.getReason() << '\n';
  for (const auto& field : answer)
  {
    ZUNO_LOG_TRACE << field.first << ':' << field.second << '\n' << '\n';
  }
}

bool registerServicePriv(Poco::Net::HTTPClientSession& session, MicroServiceInfo& record)
{
  try
  {
    const std::string name = record.getName();
    HTTPRequest request(HTTPRequest::HTTP_PUT, registryPath(name), HTTPMessage::HTTP_1_1);
    // Chunked, since the JSON is streamed without its length being known.
    request.setChunkedTransferEncoding(true);
    std::ostream& body = session.sendRequest(request);
    Poco::JSON::Stringifier::condense(record.toJSON(0), body);
    body << '\n';
    body.flush();

    HTTPResponse response;
    std::istream& answer = session.receiveResponse(response);
    logResponse(response);
    // The body is consumed before the status is judged, so the session stays usable for the next
    // record in registerServices.
    consumeAnswer(session, answer);
    if (response.getStatus() != HTTPResponse::HTTP_CREATED)
    {
      ZUNO_LOG_ERROR << "Registering service failed. Server responded with status " << static_cast<int>(response.getStatus())
                     << '\n';
      return false;
    }
    // A missing Location header throws Poco::NotFoundException, caught below as a failed
    // registration.
    const std::string& location = response.get("Location");
    std::vector<std::string> segments;
    Poco::URI(location).getPathSegments(segments);
    Poco::UUID id;
    if (segments.empty() || !id.tryParse(segments.front()))
    {
      ZUNO_LOG_ERROR << "Registering service failed. Server responded with status HTTP_CREATED"
                     << " but did not provide UUID information in the correct format. Location info is: '" << location
                     << "'" << '\n';
      return false;
    }
    // The id written into the record is what removeServiceEntry later puts into its DELETE path.
    record.getAttributeContainer().setValue(Data::XObjectBase::KEY_ID, Data::AttributeValueStringable<Poco::UUID>(id));
    ZUNO_LOG_DEBUG << "Registered Service with Name: " << name << '\n';
    return true;
  }
  catch (const Poco::Exception& exception)
  {
    ZUNO_LOG_ERROR << exception.displayText() << '\n';
    return false;
  }
}

RegistryRemoval removeServiceEntry(Poco::Net::HTTPClientSession& session, const MicroServiceInfo& record)
{
  const std::string name = nameForLog(record);
  ZUNO_LOG_DEBUG << "De-register service on ServiceRegistry with name: " << name << '\n';
  // Without a registry id, no request is sent.
  if (!record.hasValue(Data::XObjectBase::KEY_ID))
  {
    ZUNO_LOG_ERROR << "Missing attribute '" << Data::XObjectBase::KEY_ID << "' in service object" << '\n';
    return RegistryRemoval::Failed;
  }
  try
  {
    HTTPRequest request(HTTPRequest::HTTP_DELETE, registryPath(record.getIdString()), HTTPMessage::HTTP_1_1);
    request.setContentLength(0);
    session.sendRequest(request);
    HTTPResponse response;
    std::istream& answer = session.receiveResponse(response);
    logResponse(response);
    consumeAnswer(session, answer);
    const auto status = response.getStatus();
    if (status == HTTPResponse::HTTP_OK)
    {
      return RegistryRemoval::Removed;
    }
    ZUNO_LOG_ERROR << "Failed to remove service registration for service " << name << '\n';
    // 404 and 410 mean the entry is already gone. ServiceRegistrationHelper counts that as
    // removed; unregisterServicePriv does not.
    return status == HTTPResponse::HTTP_NOT_FOUND || status == HTTPResponse::HTTP_GONE ? RegistryRemoval::EntryGone
                                                                                      : RegistryRemoval::Failed;
  }
  catch (const Poco::Exception& exception)
  {
    ZUNO_LOG_ERROR << "Exception occured while removal of service registration: " << exception.displayText() << '\n';
    ZUNO_LOG_ERROR << "Failed to remove service registration for service " << name << '\n';
    return RegistryRemoval::Failed;
  }
}

bool unregisterServicePriv(Poco::Net::HTTPClientSession& session, const MicroServiceInfo& record)
{
  return removeServiceEntry(session, record) == RegistryRemoval::Removed;
}

bool extractMicroServiceInfosFromResponse(std::vector<MicroServiceInfo>& records, std::istream& body)
{
  std::string text;
  if (!readLimited(body, text))
  {
    ZUNO_LOG_ERROR << "Service list from ServiceRegistry is longer than " << REGISTRY_ANSWER_LIMIT << " bytes." << '\n';
    return false;
  }
  Poco::JSON::Object::Ptr list;
  if (!Util::JSONTools::parseJSONString(text, list) || list.isNull())
  {
    ZUNO_LOG_ERROR << "Failed to parse response from ServiceRegistry." << '\n';
    return false;
  }
  try
  {
    // getArray gives a null pointer when "data" is absent or not an array; the throw sends that
    // case to the catch below.
    const Poco::JSON::Array::Ptr data = list->getArray("data");
    if (data.isNull())
    {
      throw Poco::DataFormatException("member \"data\" is no array");
    }
    // Appends: records already in the vector are kept.
    records.reserve(records.size() + data->size());
    for (std::size_t i = 0; i < data->size(); ++i)
    {
      // An element that is not an object throws Poco::BadCastException, which fails the whole
      // call; the records appended before it stay in records.
      const auto entry = data->get(static_cast<unsigned>(i)).extract<Poco::JSON::Object::Ptr>();
      auto record = MicroServiceInfo::FromJson(entry);
      // Elements that FromJson rejects are skipped without failing the list.
      if (record)
      {
        records.push_back(std::move(*record));
      }
    }
    return true;
  }
  catch (const Poco::Exception& exception)
  {
    ZUNO_LOG_ERROR << "Invalid service list returned from ServiceRegistry: " << exception.displayText() << '\n';
    return false;
  }
}

namespace Service {

bool ServiceRegistryAbstraction::registerService(MicroServiceInfo& record)
{
  RegistrySession session;
  return registerServicePriv(session, record);
}

bool ServiceRegistryAbstraction::registerServices(std::vector<MicroServiceInfo>& records)
{
  RegistrySession session;
  for (auto record = records.begin(); record != records.end(); ++record)
  {
    if (!registerServicePriv(session, *record))
    {
      // A half-registered set would leave entries nobody removes, and a later attempt would
      // register them twice.
      if (record != records.begin())
      {
        ZUNO_LOG_INFO << "Removing the " << (record - records.begin())
                      << " registrations made before the failed one." << '\n';
        // Example: with three records and the second failing, the first is removed again
        // (tryEvery, so every earlier one is tried), and false is returned either way.
        removeEach(session, records.begin(), record, true);
      }
      return false;
    }
  }
  return true;
}

bool ServiceRegistryAbstraction::unregisterService(const MicroServiceInfo& record)
{
  // An entry the registry no longer has yields false.
  return removeService(record) == RegistryRemoval::Removed;
}

RegistryRemoval ServiceRegistryAbstraction::removeService(const MicroServiceInfo& record)
{
  RegistrySession session;
  return removeServiceEntry(session, record);
}

bool ServiceRegistryAbstraction::unregisterServices(const std::vector<MicroServiceInfo>& records)
{
  RegistrySession session;
  // Stops at the first failure; later records are not tried.
  return removeEach(session, records.begin(), records.end(), false);
}

bool ServiceRegistryAbstraction::readServiceList(std::vector<MicroServiceInfo>& records, const std::string& name)
{
  try
  {
    RegistrySession session;
    std::string target = "/";
    if (!name.empty())
    {
      // Example: the name "a&b" gives "/?name=a%26b".
      target += "?name=" + percentEncoded(name);
    }
    HTTPRequest request(HTTPRequest::HTTP_GET, target, HTTPMessage::HTTP_1_1);
    session.sendRequest(request);
    HTTPResponse response;
    std::istream& answer = session.receiveResponse(response);
    logResponse(response);
    if (response.getStatus() != HTTPResponse::HTTP_OK)
    {
      std::string body;
      // The body is read only to log it; the session ends with this call.
      readLimited(answer, body);
      copyToLog(body, Poco::Message::PRIO_DEBUG);
      return false;
    }
    return extractMicroServiceInfosFromResponse(records, answer);
  }
  catch (const Poco::Exception& exception)
  {
    ZUNO_LOG_ERROR << "Exception occured while reading service list: " << exception.displayText() << '\n';
    return false;
  }
}

bool ServiceRegistryAbstraction::getServiceList(std::vector<MicroServiceInfo>& records)
{
  ZUNO_LOG_DEBUG << "Lookup full service list on ServiceRegistry" << '\n';
  // The empty name sends no filter.
  return readServiceList(records, "");
}

bool ServiceRegistryAbstraction::findRegisteredService(const std::string& name, std::vector<MicroServiceInfo>& records)
{
  ZUNO_LOG_DEBUG << "Lookup services on ServiceRegistry with name: " << name << '\n';
  const std::size_t before = records.size();
  // True only when at least one record was appended: with 2 records passed in and none found, the
  // size stays 2 and the result is false.
  return readServiceList(records, name) && records.size() > before;
}

}  // namespace Service
}  // namespace Zuno
