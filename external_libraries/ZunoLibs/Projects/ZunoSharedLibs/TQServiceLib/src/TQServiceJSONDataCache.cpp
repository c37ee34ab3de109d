/*
 * Implements the service's cache. Each blocking object-API method wraps its arguments into a
 * message and hands it to the one template call, which runs it on the data thread and returns its
 * result. createXObject and updateXObject are the data-thread steps those messages use. Updates
 * from the object API and from client POSTs both go through selectAndProcess, which loads the
 * stored element by UUID before applying values. The wait limit is atomic because callers on other
 * threads read it while setWaitLimit may change it.
 */
#include "TQServiceJSONDataCache.h"

#include <algorithm>

#include <Poco/AutoPtr.h>
#include <Poco/Exception.h>
#include <Poco/JSON/Object.h>
#include <Poco/SynchronizedObject.h>

#include "JSONDataCache/DBData/XObject.h"
#include "Logging/Log.h"
#include "Message/MessageSync.h"
#include "Messages/CreateXObjectByIPCMessage.h"
#include "Messages/DeleteXObjectByIPCMessage.h"
#include "Messages/GetDBIdByUuidMessage.h"
#include "Messages/UpdateXObjectByIPCMessage.h"
#include "RenderedAnswerStore.h"

namespace Zuno {
namespace TQService {

namespace {
// The warnings of a refused queue, as the service's logs have always spelt them.
const char* const ENQUEUE_REFUSED_WRITE = " Could not enqueue mesasge!";
// Used by the read call getDBIdByUuid; the write calls log the other text.
const char* const ENQUEUE_REFUSED_READ = " Could not enqueue message!";
}  // namespace

using Mapping::OperationResult;

TQServiceJSONDataCache::TQServiceJSONDataCache(Services& services, Mapping::IServiceDataHandler* dataHandler,
                                               Util::MessageSync& sync)
  : Mapping::MappingServiceJSONDataCache(services, dataHandler),
    m_messageSync(sync),
    m_renderedAnswers(std::make_shared<RenderedAnswerStore>(sync))
{}

TQServiceJSONDataCache::~TQServiceJSONDataCache() = default;

void TQServiceJSONDataCache::prunedDanglingReferences()
{
  m_messageSync.countChange();
}

void TQServiceJSONDataCache::setWaitLimit(std::chrono::milliseconds limit)
{
  // Clamped to at least 1 ms, so 0 ms or -5 ms both become 1 ms. Since the parameter is in
  // milliseconds, a finer duration must be cast with duration_cast before the call.
  m_waitLimitMs = std::max<long>(1, static_cast<long>(limit.count()));
}

std::chrono::milliseconds TQServiceJSONDataCache::getWaitLimit() const
{
  return std::chrono::milliseconds(m_waitLimitMs.load());
}

// The message is reference counted: the AutoPtr holds the caller's reference and duplicate() adds
// the queue's, so whichever side finishes last frees it. A caller that gives up can leave while
// the data thread still works on the message. The SynchronizedObject is shared with the message,
// which signals it when done.
template <typename Message, typename... Args>
typename Message::Result TQServiceJSONDataCache::call(const char* operation, const char* refusal, const Args&... args)
{
  // Starts at INITIAL (false or -1), the value every failure path returns.
  typename Message::Result result = Message::INITIAL;
  Poco::SharedPtr<Poco::SynchronizedObject> done(new Poco::SynchronizedObject());
  // The caller's reference; the queue gets one of its own.
  Poco::AutoPtr<Message> message(new Message(*this, args..., done));
  try
  {
    if (m_messageSync.isDataThread())
    {
      // Waiting for its own queue would never end.
      message->processData();
    }
    else
    {
      message->duplicate();  // the queue's
      // A false return leaves INITIAL, covering a closed queue and a wait that ran out. With the
      // default 5000 ms limit, a data thread busy for 6 s makes a write return false even though
      // it may still be done later.
      if (!m_messageSync.enqueueAndWait(message.get(), Util::MESSAGE_PRIO_APPLICATION, *done, m_waitLimitMs.load(),
                                        operation, refusal))
      {
        return result;
      }
    }
    // Also reached when the message was released unprocessed, in which case its result is still
    // the initial one.
    message->getResult(result);
  }
  catch (...)
  {
    // Any exception, including one thrown by processData on the data-thread path, becomes INITIAL,
    // so the object API does not throw to its caller.
    ZUNO_LOG_ERROR << operation << " Exception while waiting for message!" << '\n';
  }
  return result;
}

// The operation name prefixes the lines call logs on refusal or exception.
bool TQServiceJSONDataCache::createXObjectByIPC(const std::string& service, const std::string& resource,
                                                const Body& body)
{
  return call<CreateXObjectByIPCMessage>("createXObjectByIPC", ENQUEUE_REFUSED_WRITE, service, resource, body);
}

// A single update uses the batch message with a one-element vector, so it is told through
// changedElements like a batch of one.
bool TQServiceJSONDataCache::updateXObjectByIPC(const std::string& service, const std::string& resource,
                                                const Body& body)
{
  return call<UpdateXObjectByIPCMessage>("updateXObjectByIPC", ENQUEUE_REFUSED_WRITE, service, resource,
                                         std::vector<Body>{body});
}

// An empty vector writes nothing, tells nothing and yields true.
bool TQServiceJSONDataCache::updateXObjectsByIPC(const std::string& service, const std::string& resource,
                                                 const std::vector<Body>& bodies)
{
  return call<UpdateXObjectByIPCMessage>("updateXObjectsByIPC", ENQUEUE_REFUSED_WRITE, service, resource, bodies);
}

bool TQServiceJSONDataCache::deleteXObjectByIPC(const std::string& service, const std::string& resource,
                                                const std::string& uuid)
{
  return call<DeleteXObjectByIPCMessage>("deleteXObjectByIPC", ENQUEUE_REFUSED_WRITE, service, resource, uuid);
}

// Read-only, yet still sent as a message because the cache is used on the data thread only; its
// refusal text differs from the writes'.
std::int64_t TQServiceJSONDataCache::getDBIdByUuid(const std::string& service, const std::string& resource,
                                                   const std::string& element, const std::string& uuid)
{
  return call<GetDBIdByUuidMessage>("getDBIdByUuid", ENQUEUE_REFUSED_READ, service, resource, element, uuid);
}

TQServiceJSONDataCache::Result TQServiceJSONDataCache::createXObject(const std::string& service,
                                                                     const std::string& resource,
                                                                     DBData::XObject& object)
{
  // The qualified name calls JSONDataCache's own insertXObject without virtual dispatch.
  if (JSONDataCache::JSONDataCache::insertXObject(service, resource, object))
  {
    return OperationResult::ObjectCreated;
  }
  ZUNO_LOG_ERROR << "Failed to insert XObject for resource " << service << "/" << resource << '\n';
  // ErrorOnUpdate doubles as the creation failure code; CreateXObjectByIPCMessage checks only for
  // ObjectCreated.
  return OperationResult::ErrorOnUpdate;
}

// Shared by both update paths. Values is a JSON object pointer for the object API and a
// JSONProcessingData reference for client POSTs; both are passed on to processJSONValues.
template <typename Values>
TQServiceJSONDataCache::Result TQServiceJSONDataCache::selectAndProcess(const char* kind,
                                                                        JSONProcessingContext::Enum context,
                                                                        const std::string& service,
                                                                        const std::string& resource,
                                                                        DBData::XObject& object, Values values)
{
  // Copied before the select fills object, so the log names the UUID that was asked for.
  const std::string uuid = object.getUUID();
  // A body whose "id" names no element ends here with ErrorOnUpdate before any value is touched.
  if (!selectXObjectByUUID(service, resource, uuid, object, 0, false))
  {
    ZUNO_LOG_ERROR << "Failed to update (" << kind << ") XObject " << service << "/" << resource << "/" << uuid << '\n';
    return OperationResult::ErrorOnUpdate;
  }
  return processJSONValues(context, service, resource, object, values);
}

TQServiceJSONDataCache::Result TQServiceJSONDataCache::updateXObject(JSONProcessingContext::Enum context,
                                                                     const std::string& service,
                                                                     const std::string& resource,
                                                                     DBData::XObject& object, const Body& body)
{
  // The kind "internal" marks object-API writes in the failure log, and "external" marks client
  // POSTs.
  return selectAndProcess<const Poco::JSON::Object*>("internal", context, service, resource, object, body.get());
}

TQServiceJSONDataCache::Result TQServiceJSONDataCache::updateXObjectWithPOSTRequestProcessingData(
  JSONProcessingContext::Enum context, const std::string& service, const std::string& resource, DBData::XObject& object,
  JSONProcessingData& data)
{
  return selectAndProcess<JSONProcessingData&>("external", context, service, resource, object, data);
}

}  // namespace TQService
}  // namespace Zuno
