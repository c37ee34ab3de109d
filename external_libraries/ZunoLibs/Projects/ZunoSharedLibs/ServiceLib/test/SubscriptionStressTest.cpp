/*
 * Stress-tests the subscription tree and updater with three client threads and one change thread,
 * all running for two seconds. The client threads subscribe, unsubscribe and close their
 * connections at random. The change thread reports changes through a message thread that acts as
 * the data thread. SubscriptionEngine couples the two: a subscription enters the updater only when
 * the tree accepts it, and whatever the tree removes leaves the updater. A watchdog aborts the
 * process after ten seconds, and the test passes when every thread ends and the tree is back to
 * its starting node count.
 */
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <Poco/SynchronizedObject.h>

#include "Command/RequestBase.h"
#include "Message/MessageSync.h"
#include "ServiceLib/testing/DataThreadWork.h"
#include "ServiceLib/testing/FakeSubscriptionDataSource.h"
#include "SubscriptionHandling/SubscriptionMatching.h"
#include "SubscriptionHandling/SubscriptionTree.h"
#include "SubscriptionHandling/SubscriptionUpdater.h"
#include "SubscriptionTestKit.h"

namespace Zuno {
namespace Service {
namespace {

using Command::HttpRequest;
using testing::FakeSubscriptionDataSource;
using testing::SubscriptionTestKit;
using testing::subscribeRequest;

// Number of element URLs; the client threads use one index more to mean the collection "/svc/res".
const int ELEMENTS = 8;

std::string element(int index)
{
  // The index becomes the id's last character, so indices 0 to 7 each give a distinct element path
  // under "/svc/res".
  return "/svc/res/00000000-0000-4000-8000-00000000000" + std::to_string(index);
}

/// What the subscription manager does with the tree and the updater, as the service's threads
/// meet there: subscribing and unsubscribing on the clients' threads (the initial update waits
/// for the data thread), changes marked on the data thread, and the updater loading for the
/// marks through the data thread.
class SubscriptionEngine
{
public:
  explicit SubscriptionEngine(ISubscriptionDataSource& source) : m_source(source) {}

  // Empties the updater, then the tree, before the members themselves are destroyed.
  ~SubscriptionEngine()
  {
    m_updater.clear();
    m_tree.clear();
  }

  void subscribe(const Net::WebSocketProxy& connection, const Command::WebSocketRequestObject& request)
  {
    SubscriptionObjectPtr subscription = SubscriptionObject::Create(connection, request, &m_source);
    // Only a subscription the tree accepts is registered with the updater and given its initial
    // update; a refused one is dropped with its pointer.
    if (m_tree.add(connection, request, subscription))
    {
      m_updater.add(subscription);
      subscription->initialUpdate();
    }
  }

  void unsubscribe(const Net::WebSocketProxy& connection, const Command::WebSocketRequestObject& request)
  {
    // One unsubscribe can remove several subscriptions, such as the same path with other queries,
    // and every one of them leaves the updater too.
    GroupedSubscriptionList::Group removed;
    m_tree.remove(connection, request, removed);
    unregister(removed);
  }

  void close(const Net::WebSocketProxy& connection)
  {
    GroupedSubscriptionList::Group removed;
    // Removes all of the connection's subscriptions; the connection itself stays usable for later
    // subscribes.
    m_tree.remove(connection, removed);
    unregister(removed);
  }

  void reportChange(HttpRequest::RequestType type, const Command::RequestBase& change)
  {
    // Serializes change reports, so groups are searched and marked one change at a time.
    std::lock_guard<std::mutex> lock(m_changeMutex);
    GroupedSubscriptionList::Groups groups;
    m_tree.searchSubscriptions(type, change, groups);
    for (const auto& group : groups)
    {
      // The first member stands for its group in the applicability check; empty groups are skipped
      // so front() is never called on them.
      if (group.empty() || !subscriptionApplies(type, change, nullptr, group.front().get()))
      {
        continue;
      }
      for (SubscriptionObjectPtr subscription : group)
      {
        // Only marks the subscription as changed, with a client origin; loading for the mark
        // happens in the updater.
        subscription->subscribedDataChanged(ChangeOrigin::CLIENT);
      }
    }
  }

  std::size_t nodeCount() const { return m_tree.getNodeCount(); }

private:
  void unregister(const GroupedSubscriptionList::Group& removed)
  {
    for (const SubscriptionObjectPtr& subscription : removed)
    {
      m_updater.remove(subscription);
    }
  }

  ISubscriptionDataSource& m_source;
  std::mutex m_changeMutex;
  SubscriptionTree m_tree;
  SubscriptionUpdater m_updater;
};

using testing::runOnDataThread;

/// Aborts the process when the test has not ended by the deadline: a deadlock would otherwise
/// hold the test until ctest's time-out, without a word on where.
class Watchdog
{
public:
  explicit Watchdog(std::chrono::seconds limit)
    : m_thread([this, limit] {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate covers spurious wakeups and a flag set before the wait began; a timeout
        // prints the limit and aborts.
        if (!m_done.wait_for(lock, limit, [this] { return m_finished; }))
        {
          std::fprintf(stderr, "the subscription stress test did not end within %lld s\n",
                       static_cast<long long>(limit.count()));
          std::abort();
        }
      })
  {
  }

  ~Watchdog()
  {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // The flag is set under the mutex so the waiting thread cannot miss it, then the thread is
      // joined.
      m_finished = true;
    }
    m_done.notify_all();
    m_thread.join();
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_done;
  bool m_finished = false;
  std::thread m_thread;
};

TEST(SubscriptionStress, SubscribingAndUnsubscribingWhileChangesAreReportedEndsWithoutDeadlockOrLeftoverNodes)
{
  // Declared first, so it is destroyed last and covers the engine's destructor and the data
  // thread's stop as well.
  const Watchdog watchdog(std::chrono::seconds(10));
  const int subscribers = 3;
  SubscriptionTestKit kit(subscribers);
  Util::MessageSync dataThread;
  dataThread.start();
  // The source is given the data thread, so its fetches go through it.
  FakeSubscriptionDataSource source(&dataThread);
  std::string collection = "[";
  for (int i = 0; i < ELEMENTS; ++i)
  {
    source.setData(element(i), R"({"id":)" + std::to_string(i) + R"(,"v":$FETCH})");
    // The collection lists just the ids, giving [{"id":0},{"id":1},...,{"id":7}].
    collection += (i == 0 ? "{\"id\":" : ",{\"id\":") + std::to_string(i) + "}";
  }
  source.setData("/svc/res", collection + "]");

  std::atomic<int> subscriptions{0};
  std::atomic<int> changes{0};
  {
    SubscriptionEngine engine(source);
    // The node count before any subscription, which the test expects again at the end.
    const std::size_t nodesAtStart = engine.nodeCount();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    std::vector<std::thread> threads;
    for (int client = 0; client < subscribers; ++client)
    {
      threads.emplace_back([&, client] {
        // Seeded by the client index, so each thread's choices repeat from run to run while their
        // interleaving does not.
        std::mt19937 random(static_cast<unsigned>(client));
        const Net::WebSocketProxy& connection = kit.proxy(static_cast<std::size_t>(client));
        while (std::chrono::steady_clock::now() < deadline)
        {
          // Index 8 picks the collection and 0 to 7 an element.
          const int target = static_cast<int>(random() % (ELEMENTS + 1));
          const std::string event = target == ELEMENTS ? "/svc/res" : element(target);
          // On change with short update limits, or periodic with short intervals.
          const bool periodic = random() % 4 == 0;
          const Command::WebSocketRequestObject request =
            periodic ? subscribeRequest(event, 1 + random() % 20) : subscribeRequest(event, -1, random() % 10);
          engine.subscribe(connection, request);
          ++subscriptions;
          // About a third of the subscriptions stay in place, so there are subscriptions left for
          // changes to find.
          switch (random() % 3)
          {
            case 0:
              engine.unsubscribe(connection, request);
              break;
            case 1:
              engine.close(connection);
              break;
            default:
              break;
          }
        }
        // The final close removes whatever the thread left subscribed, so the node count can
        // return to its start.
        engine.close(connection);
      });
    }
    threads.emplace_back([&] {
      std::mt19937 random(99);
      while (std::chrono::steady_clock::now() < deadline)
      {
        const int target = static_cast<int>(random() % ELEMENTS);
        // Changes target only elements, about one in five as a delete.
        const HttpRequest::RequestType type = random() % 5 == 0 ? HttpRequest::TYPE_DELETE : HttpRequest::TYPE_POST;
        runOnDataThread(dataThread, [&] { engine.reportChange(type, Command::RequestBase(element(target))); });
        ++changes;
      }
    });
    for (std::thread& thread : threads)
    {
      thread.join();
    }
    EXPECT_EQ(nodesAtStart, engine.nodeCount());
  }
  // Stopped only after the engine is destroyed at the end of the block above.
  dataThread.stop();
  EXPECT_GT(subscriptions.load(), 0);
  EXPECT_GT(changes.load(), 0);
}

}  // namespace
}  // namespace Service
}  // namespace Zuno
