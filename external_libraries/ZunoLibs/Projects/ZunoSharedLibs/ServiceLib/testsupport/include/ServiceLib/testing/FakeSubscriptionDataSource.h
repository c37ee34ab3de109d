#pragma once
// The data source of the subscription tests: answers each subscribed path with the JSON stored
// for it, counts its fetches and can refuse; optionally on a data thread of its own, as the
// service database's trigger does.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/SharedPtr.h>
#include <Poco/SynchronizedObject.h>
#include <Poco/Thread.h>

#include "Command/WebSocketResponseObject.h"
#include "Message/MessageSync.h"
#include "ServiceLib/testing/DataThreadWork.h"
#include "SubscriptionHandling/ISubscriptionDataSource.h"
#include "SubscriptionHandling/SubscriptionRequest.h"

namespace Zuno {
namespace Service {
namespace testing {

/// Answers a subscription with the "data" stored for its URL's path and query, or else for its
/// path (the query plays no part then): the stored JSON text is parsed anew for every fetch, so
/// notifications never share objects,
/// like answers of a database. A path without data, or a refusing source, gives false. Accepts
/// every new subscription.
///
/// A path can be gone: it is answered as the service database answers an element that no
/// longer exists, with the error 410 "element has gone" (and true). A number of fetches can be
/// made to fail, as when the data thread does not answer in time.
///
/// A test may hold the next fetch (of any path, or of one path) once it has read its data, to
/// have a change or a removal come while that load is in flight; whether it fails is decided
/// when the hold is released.
///
/// Threads: any. With a data thread, a fetch from another thread is handed to it as a wait
/// message (priority 20) and waited for without a time limit; on the data thread it runs
/// directly. m_mutex guards the table and the hold, and is never held while waiting for
/// anything but the hold.
class FakeSubscriptionDataSource : public ISubscriptionDataSource
{
public:
  static constexpr const char* FETCH_NUMBER = "$FETCH";

  explicit FakeSubscriptionDataSource(Util::MessageSync* dataThread = nullptr) : m_dataThread(dataThread) {}

  /// data: the JSON text of "data" (an object or an array), in which every FETCH_NUMBER is
  /// replaced by the number of the fetch (from 1), so that each fetch can give new data;
  /// paging: the JSON text of a "paging" block to send along, or empty.
  void setData(const std::string& path, const std::string& data, const std::string& paging = "")
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_data[path] = Entry{data, paging};
  }

  /// The path is answered with the error 410 "element has gone" from now on.
  void setGone(const std::string& path)
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_data[path] = Entry{"", "", true};
  }

  void setRefusing(bool refusing) { m_refusing = refusing; }
  /// The next count fetches give false, whatever their path.
  void failNextFetches(std::size_t count)
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failing = count;
  }
  std::size_t fetchCount() const { return m_fetches; }
  /// Whose change each fetch so far served, in the order they were asked.
  std::vector<ChangeOrigin> fetchOrigins() const
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_origins;
  }

  /// The next fetch (of the path; of any path when it is empty), once it has read its data,
  /// waits until releaseHeldFetch.
  void holdNextFetch(const std::string& path = "")
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hold = HOLD_NEXT;
    m_holdPath = path;
  }
  /// Waits until the held fetch has read its data; false after 20 s.
  bool waitForHeldFetch()
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_holdChanged.wait_for(lock, std::chrono::seconds(20), [this] { return m_hold == HOLDING; });
  }
  void releaseHeldFetch()
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hold = NO_HOLD;
    m_holdChanged.notify_all();
  }

  bool fetchData(const SubscriptionRequest& subscription, Command::WebSocketResponseObject& notification,
                 ChangeOrigin origin) const override
  {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_origins.push_back(origin);
    }
    if (m_dataThread == nullptr || Poco::Thread::currentTid() == m_dataThread->getWorkerTID())
    {
      return fetchDirect(subscription, notification);
    }
    Poco::SharedPtr<Poco::SynchronizedObject> done = new Poco::SynchronizedObject();
    bool result = false;
    DataThreadWork* message = new DataThreadWork(done, [&] { result = fetchDirect(subscription, notification); });
    if (!m_dataThread->enqueueDataMessage(message, Util::MESSAGE_PRIO_DATA))
    {
      message->release();
      return false;
    }
    done->wait();
    return result;
  }

  void checkNewSubscription(SubscriptionSubscribingEventPayload& /*payload*/) override {}

private:
  struct Entry
  {
    std::string data;
    std::string paging;
    bool gone = false;
  };


  bool fetchDirect(const SubscriptionRequest& subscription, Command::WebSocketResponseObject& notification) const
  {
    const std::size_t number = ++m_fetches;
    Entry entry;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      const std::string path = subscription.getUri().getPath();
      auto found = m_data.find(subscription.getUri().getPathAndQuery());
      if (found == m_data.end())
      {
        found = m_data.find(path);
      }
      if (found != m_data.end())
      {
        entry = found->second;
      }
      if (m_hold == HOLD_NEXT && (m_holdPath.empty() || m_holdPath == path))
      {
        m_hold = HOLDING;
        m_holdChanged.notify_all();
        m_holdChanged.wait(lock, [this] { return m_hold != HOLDING; });
      }
      // Decided once the hold is over: a held fetch may fail as well.
      if (m_failing > 0)
      {
        --m_failing;
        return false;
      }
      if (m_refusing || found == m_data.end())
      {
        return false;
      }
    }
    for (std::size_t at = entry.data.find(FETCH_NUMBER); at != std::string::npos;
         at = entry.data.find(FETCH_NUMBER, at))
    {
      entry.data.replace(at, std::string(FETCH_NUMBER).size(), std::to_string(number));
    }
    if (entry.gone)
    {
      notification.setError(Poco::Net::HTTPResponse::HTTP_GONE, "element has gone");
      return true;
    }
    const Poco::Dynamic::Var data = Poco::JSON::Parser().parse(entry.data);
    if (data.type() == typeid(Poco::JSON::Array::Ptr))
    {
      notification.setData(data.extract<Poco::JSON::Array::Ptr>());
    }
    else
    {
      notification.setData(data.extract<Poco::JSON::Object::Ptr>());
    }
    if (!entry.paging.empty())
    {
      notification.setPaging(Poco::JSON::Parser().parse(entry.paging).extract<Poco::JSON::Object::Ptr>());
    }
    return true;
  }

  enum Hold
  {
    NO_HOLD,
    HOLD_NEXT,
    HOLDING
  };

  Util::MessageSync* const m_dataThread;
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_holdChanged;
  std::map<std::string, Entry> m_data;
  mutable std::vector<ChangeOrigin> m_origins;
  mutable Hold m_hold = NO_HOLD;
  std::string m_holdPath;
  std::atomic<bool> m_refusing{false};
  mutable std::size_t m_failing = 0;
  mutable std::atomic<std::size_t> m_fetches{0};
};

}  // namespace testing
}  // namespace Service
}  // namespace Zuno
