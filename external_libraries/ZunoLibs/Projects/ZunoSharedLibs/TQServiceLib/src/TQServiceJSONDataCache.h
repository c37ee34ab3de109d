#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <Poco/SharedPtr.h>

#include "Mapping/MappingServiceJSONDataCache.h"

namespace Poco {
namespace JSON {
class Object;
}
}  // namespace Poco

namespace Zuno {
class RenderedAnswerStore;
namespace Util {
class MessageSync;
}

namespace TQService {

/// The database of the application's own web-interface service: it answers the service's
/// HTTP requests like every mapping database, and gives the application a blocking object
/// API to create, update and delete the elements of its service from any thread. The
/// application registers it in the service locator under this type, where the request
/// handler finds it.
///
/// Each object-API call becomes a message for the data thread, served ahead of every client's
/// request and subscription load (Util::MESSAGE_PRIO_APPLICATION): the application mirrors into
/// its service what it decided, and a display must not learn of a warning only after the loads
/// that other clients queued. It waits for the message in hand only. The clients are not
/// starved by it: the application's calls come at its own rate, each caller waiting for its
/// call. The caller waits until the data thread has done the work or released the
/// message unprocessed (queue closed at stop) and then takes the result, or the initial one
/// (false, -1). The wait is bounded (getWaitLimit): a call whose wait runs out logs an error
/// and gets the initial result, although the data thread may still do its work later. A call
/// made on the data thread itself does the work at once. Every change
/// made through the object API is told to the service's subscriptions. The queue's critical
/// fill level refuses HTTP requests, not the application's own writes: those are few (one per
/// waiting caller) and would otherwise be lost while clients flood the service.
///
/// Threads: the object API from any thread; createXObject, updateXObject and
/// updateXObjectWithPOSTRequestProcessingData, like every database operation, only on the
/// data thread. No lock of its own; the wait limit is atomic. The MessageSync is not owned and
/// must outlive the cache; the cache must outlive the data thread (a message whose caller gave
/// up still works on it).
class TQServiceJSONDataCache : public Mapping::MappingServiceJSONDataCache
{
public:
  using Body = Poco::SharedPtr<Poco::JSON::Object>;
  using Result = Mapping::OperationResult::Enum;

  /// How long an object-API call waits for the data thread unless told otherwise.
  static constexpr std::chrono::milliseconds DEFAULT_WAIT_LIMIT{5000};

  TQServiceJSONDataCache(Services& services, Mapping::IServiceDataHandler* dataHandler, Util::MessageSync& sync);
  ~TQServiceJSONDataCache() override;

  /// The rendered GET and HEAD answers of the service, kept on its data thread for reuse while
  /// its data is unchanged (used on the data thread only).
  const std::shared_ptr<RenderedAnswerStore>& renderedAnswers() const { return m_renderedAnswers; }

  /// The longest an object-API call waits for the data thread (at least 1 ms).
  void setWaitLimit(std::chrono::milliseconds limit);
  std::chrono::milliseconds getWaitLimit() const;

  /// The values collected from a client's body written into the element whose UUID the object
  /// carries (the data handler's way to write them); ErrorOnUpdate when there is none.
  virtual Result updateXObjectWithPOSTRequestProcessingData(JSONProcessingContext::Enum context,
                                                            const std::string& service, const std::string& resource,
                                                            DBData::XObject& object, JSONProcessingData& data);

  // The object API. A body's keys are attribute names of the resource's element type; "id"
  // carries the element's UUID (create: the one to give it, else a fresh one; update: the
  // element to change). The caller must not change the body while the call runs, nor after a
  // call whose wait ran out.

  /// True when the element was created (also when the body sets no value); a creation that
  /// fails after the insertion is taken back.
  virtual bool createXObjectByIPC(const std::string& service, const std::string& resource, const Body& body);
  /// True when the element was updated or nothing changed.
  virtual bool updateXObjectByIPC(const std::string& service, const std::string& resource, const Body& body);
  /// The updates of several elements of the resource in one call, as one decision of the
  /// application changes them together: one message and one wait for them all, every element
  /// written before any change is told to the subscriptions. True when each was updated or
  /// nothing changed; one that fails does not keep the others from being written.
  virtual bool updateXObjectsByIPC(const std::string& service, const std::string& resource,
                                   const std::vector<Body>& bodies);
  /// True when the element with the UUID was deleted (found by its UUID alone).
  virtual bool deleteXObjectByIPC(const std::string& service, const std::string& resource, const std::string& uuid);
  /// The database id of the element with the UUID, when element names the resource's element
  /// type; -1 otherwise.
  virtual std::int64_t getDBIdByUuid(const std::string& service, const std::string& resource,
                                     const std::string& element, const std::string& uuid);

  /// Inserts a new element: ObjectCreated, the object then carries its database id and UUID
  /// (the one it carried, or a fresh one); ErrorOnUpdate when the resource is unknown or the
  /// UUID in use.
  virtual Result createXObject(const std::string& service, const std::string& resource, DBData::XObject& object);
  /// Writes the body's values into the stored element whose UUID the object carries; the
  /// object then holds the element. ErrorOnUpdate when there is none.
  virtual Result updateXObject(JSONProcessingContext::Enum context, const std::string& service,
                               const std::string& resource, DBData::XObject& object, const Body& body);

protected:
  /// Ends the reuse of every rendered answer, as any other change does.
  void prunedDanglingReferences() override;

private:
  /// The procedure every object-API call shares; refusal: the warning's text when the queue
  /// is closed.
  template <typename Message, typename... Args>
  typename Message::Result call(const char* operation, const char* refusal, const Args&... args);

  /// The stored element of the object's UUID into object, then the values applied to it.
  template <typename Values>
  Result selectAndProcess(const char* kind, JSONProcessingContext::Enum context, const std::string& service,
                          const std::string& resource, DBData::XObject& object, Values values);

  Util::MessageSync& m_messageSync;
  std::atomic<long> m_waitLimitMs{DEFAULT_WAIT_LIMIT.count()};
  const std::shared_ptr<RenderedAnswerStore> m_renderedAnswers;
};

}  // namespace TQService
}  // namespace Zuno
