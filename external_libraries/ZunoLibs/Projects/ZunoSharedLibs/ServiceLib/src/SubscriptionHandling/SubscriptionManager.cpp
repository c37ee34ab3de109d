#include "SubscriptionHandling/SubscriptionManager.h"

#include <algorithm>
#include <deque>
#include <exception>

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/Optional.h>
#include <Poco/URI.h>

#include "Command/RequestBase.h"
#include "Command/UrlPath.h"
#include "Command/WebSocketRequestObject.h"
#include "Command/WebSocketResponseObject.h"
#include "Logging/Log.h"
#include "Message/MessageSync.h"
#include "SubscriptionHandling/ISubscriptionDataSource.h"
#include "SubscriptionHandling/SubscriptionMatching.h"
#include "Util/HeapTrim.h"

namespace Zuno {
namespace Service {

using Command::UrlPath;
using Command::WebSocketRequestObject;
using Command::WebSocketResponseObject;

const Poco::UInt32 SubscriptionManager::N_EVENT_TOTAL_MAX = 0x7FFFFFFF;
const Poco::UInt32 SubscriptionManager::N_EVENT_SUB_MAX = 1024;
const std::size_t SubscriptionManager::MAX_EVENT_BYTES = 8 * 1024;
const std::size_t SubscriptionManager::N_EVENT_BYTES_SUB_MAX = 128 * 1024;

namespace {

/// What a subscription is taken to weigh beside its event when it is released: its objects, its
/// place in the tree and at the updater (it keeps no copy of its answers).
const std::size_t SUBSCRIPTION_BASE_BYTES = SubscriptionObject::BASE_BYTES;
/// Released subscriptions after which the heap is trimmed: a connection's worth of small ones,
/// or about a hundred of the longest events.
const std::size_t TRIM_AFTER_BYTES = 1024 * 1024;

/// Why a subscription for a connection that is being removed is refused.
const char* const CONNECTION_CLOSED = "connection closed";

/// A request built in code for one element: no authorization, no autosubscribe.
WebSocketRequestObject elementRequest(const std::string& type, const std::string& event,
                                      const Poco::Optional<Poco::Int64>& interval = Poco::Optional<Poco::Int64>(),
                                      const Poco::Optional<Poco::Int64>& updateLimit = Poco::Optional<Poco::Int64>())
{
  return WebSocketRequestObject(type, event, interval, updateLimit, nullptr, false);
}

void writeTo(const Net::WebSocketProxy& connection, const WebSocketResponseObject& reply)
{
  connection.write(reply.toJsonString());
}

void logNothingRemoved(const Net::WebSocketProxy& connection)
{
  ZUNO_LOG_DEBUG << "removeSubscription: no subscriptions found for connection to "
                 << connection.peerAddress().toString() << '\n';
}

/// Whether autosubscribe follows the subscription's elements: a resource collection subscribed
/// with "autosubscribe".
bool followsElements(const SubscriptionObject& subscription)
{
  return subscription.isAutoSubscribe() && subscription.getUrlPath().getCharacteristic() == UrlPath::RESOURCE;
}

}  // namespace

SubscriptionManager::SubscriptionManager()
  : m_updater([this](const SubscriptionObject& collection) { return handleAutoSubscribe(collection); })
{
}

SubscriptionManager::~SubscriptionManager()
{
  m_stopping = true;
  m_updater.close();
  m_tree.clear();
}

bool SubscriptionManager::hasValidSubscriptionExpansionLevel(const Command::RequestBase& request)
{
  const int level = request.getExpansionLevel();
  return level == 0 || (level > 0 && level <= 3 && request.getUrlPath().getCharacteristic() == UrlPath::ELEMENT);
}

bool SubscriptionManager::hasValidSubscriptionEventSize(const WebSocketRequestObject& request)
{
  return SubscriptionRequest::eventBytes(request) <= MAX_EVENT_BYTES;
}

bool SubscriptionManager::hasValidSubscriptionCommand(const Command::RequestBase& request)
{
  return request.getUrlPath().getCharacteristic() != UrlPath::INVALID;
}

SubscriptionObjectPtr SubscriptionManager::addSubscription(const Net::WebSocketProxy& connection,
                                                           const WebSocketRequestObject& request,
                                                           ISubscriptionDataSource* dataSource,
                                                           const Logging::LineLimitRoute& lineLimit)
{
  SubscriptionObjectPtr subscription = SubscriptionObject::Create(connection, request, dataSource, &m_sharedLoads);
  subscription->setLineLimit(lineLimit);
  if (!hasValidSubscriptionExpansionLevel(request))
  {
    subscription->cancel(SUBSCRIPTION_FORBIDDEN, "expansion level not valid.");
    return subscription;
  }
  if (subscription->getEventBytes() > MAX_EVENT_BYTES)
  {
    subscription->cancel(SUBSCRIPTION_BAD_REQUEST, "Bad subscription.");
    return subscription;
  }
  if (m_tree.getSubscriptionCount() >= N_EVENT_TOTAL_MAX)
  {
    subscription->cancel(SUBSCRIPTION_UNAVAILABLE, "N_EVENT_TOTAL_MAX limit reached");
    ZUNO_LOG_WARNING << "Subscription limit for service reached!" << '\n';
    return subscription;
  }
  if (m_tree.getSubscriptionCountPerWebsocket(connection) >= N_EVENT_SUB_MAX ||
      m_tree.getEventBytesPerWebsocket(connection) + subscription->getEventBytes() > N_EVENT_BYTES_SUB_MAX)
  {
    subscription->cancel(SUBSCRIPTION_UNAVAILABLE, "N_EVENT_SUB_MAX limit reached");
    ZUNO_LOG_WARNING << "Subscription limit for websocket connection reached!" << '\n';
    return subscription;
  }
  if (!connection.isRegistered())
  {
    subscription->cancel(SUBSCRIPTION_UNAVAILABLE, CONNECTION_CLOSED);
    return subscription;
  }
  SubscriptionSubscribingEventPayload subscribing{*subscription};
  subscribingEvent.notify(this, subscribing);
  if (subscription->getCancelError() != SUBSCRIPTION_ACCEPTED)
  {
    return subscription;
  }
  if (!m_tree.add(connection, request, subscription))
  {
    subscription->cancel(SUBSCRIPTION_BAD_REQUEST, "Subscription can not be added");
    return subscription;
  }
  {
    qev::MutexLock lock(m_autoMutex);
    m_stored.insert(subscription.get());
  }
  try
  {
    if (!m_updater.add(subscription))
    {
      // The manager is being destroyed (autosubscribe on the updater's thread may subscribe an
      // element until it sees the stop): nothing is registered with the updater that goes, and
      // the tree is emptied with the manager.
      subscription->cancel(SUBSCRIPTION_UNAVAILABLE, CONNECTION_CLOSED);
      return subscription;
    }
    SubscriptionAddedEventPayload added{*subscription};
    addedEvent.notify(this, added);
  }
  catch (...)
  {
    // A subscription the manager could not finish adding is not left behind half-stored; the
    // connection's others to its path stay.
    removeSubscription(*subscription);
    throw;
  }
  // The connection's removal (a PONG time-out on the timer thread, a shutdown) may have taken
  // its subscriptions away before this one was stored: it takes the connection out of its table
  // before it raises the close event, so a connection still registered now will have this one
  // taken away with the rest, and one that is not takes it away here.
  if (!connection.isRegistered())
  {
    removeAllSubscriptions(connection);
    subscription->cancel(SUBSCRIPTION_UNAVAILABLE, CONNECTION_CLOSED);
  }
  return subscription;
}

Poco::UInt32 SubscriptionManager::removeSubscription(const Net::WebSocketProxy& connection,
                                                     const WebSocketRequestObject& request,
                                                     const std::function<void()>& acknowledge)
{
  GroupedSubscriptionList::Group removed;
  m_tree.remove(connection, request, removed);
  if (removed.empty())
  {
    logNothingRemoved(connection);
    return 0;
  }
  // The lists keep what they follow until their client has the answer to its unsubscribe, also
  // when that could not be written: what they followed alone is taken back after it.
  unregister(removed, request.isAutoSubscribe());
  const auto takeBackElements = [&] {
    if (request.isAutoSubscribe())
    {
      for (const SubscriptionObjectPtr& subscription : removed)
      {
        handleAutoUnSubscribe(*subscription, request);
      }
    }
  };
  try
  {
    if (acknowledge)
    {
      acknowledge();
    }
  }
  catch (...)
  {
    takeBackElements();
    throw;
  }
  takeBackElements();
  const Poco::UInt32 count = static_cast<Poco::UInt32>(removed.size());
  release(removed);
  return count;
}

bool SubscriptionManager::removeSubscription(const SubscriptionObject& subscription)
{
  GroupedSubscriptionList::Group removed;
  if (!m_tree.remove(subscription, removed))
  {
    return false;
  }
  finishRemoval(removed);
  return true;
}

Poco::UInt32 SubscriptionManager::removeAllSubscriptions(const Net::WebSocketProxy& connection)
{
  GroupedSubscriptionList::Group removed;
  m_tree.remove(connection, removed);
  unregister(removed);
  // An element subscription that autosubscribe stored while the first pass ran, having found
  // its collection still stored, is in the tree now; one that finds the collection gone takes
  // itself back.
  GroupedSubscriptionList::Group late;
  m_tree.remove(connection, late);
  unregister(late);
  const Poco::UInt32 count = static_cast<Poco::UInt32>(removed.size() + late.size());
  removed.insert(removed.end(), late.begin(), late.end());
  late.clear();
  release(removed);
  return count;
}

void SubscriptionManager::release(GroupedSubscriptionList::Group& removed)
{
  std::size_t weight = 0;
  for (const SubscriptionObjectPtr& subscription : removed)
  {
    weight += SUBSCRIPTION_BASE_BYTES + subscription->getEventBytes();
  }
  removed.clear();
  if (m_releasedSinceTrim.fetch_add(weight) + weight < TRIM_AFTER_BYTES)
  {
    return;
  }
  m_releasedSinceTrim = 0;
  Util::HeapTrim::request();
}

void SubscriptionManager::unregister(const GroupedSubscriptionList::Group& removed, bool listsKeepElements)
{
  // Ended with their elements, they would stay in the tree, silent, holding their client's slots:
  // what their collection's turn would have done is done now.
  GroupedSubscriptionList::Group ended;
  GroupedSubscriptionList::Group takenOut;
  for (SubscriptionObjectPtr subscription : removed)
  {
    // Ended first: whatever another thread still holds of it (a change handed to its group, a
    // load under way, parked data, the next period) is not written after the removal is
    // acknowledged.
    subscription->end();
    {
      qev::MutexLock lock(m_autoMutex);
      m_stored.erase(subscription.get());
      const auto waiting = m_autoWaiting.find(subscription->getWebSocket());
      if (waiting != m_autoWaiting.end() && waiting->second.erase(subscription.get()) != 0 && waiting->second.empty())
      {
        m_autoWaiting.erase(waiting);
      }
      if (!listsKeepElements || !followsElements(*subscription))
      {
        const std::size_t before = ended.size();
        m_followed.forget(*subscription, ended);
        takeBackLocked(ended, before, takenOut);
      }
    }
    m_updater.remove(subscription);
    SubscriptionRemovedEventPayload payload{*subscription};
    removedEvent.notify(this, payload);
  }
  finishRemoval(takenOut);
}

void SubscriptionManager::updateSubscriptionsFromRequest(Command::HttpRequest::RequestType type,
                                                         const Command::RequestBase& request,
                                                         const Poco::JSON::Object* body, ChangeOrigin origin)
{
  ZUNO_LOG_TRACE << "updateSubscriptionsFromRequest" << " for " << requestTypeName(type) << " @ "
                 << Logging::clientText(request.getUri().toString()) << '\n';
  checkSubscriptions(type, {Change{&request, body}}, origin);
}

void SubscriptionManager::updateSubscriptionsFromChanges(Command::HttpRequest::RequestType type,
                                                         const std::vector<Change>& changes, ChangeOrigin origin)
{
  ZUNO_LOG_TRACE << "updateSubscriptionsFromChanges" << " for " << requestTypeName(type) << ": " << changes.size()
                 << " changes" << '\n';
  checkSubscriptions(type, changes, origin);
}

namespace {

/// The element itself, not some of its attributes ($fields): only then it has gone.
bool deletesElement(Command::HttpRequest::RequestType type, const SubscriptionManager::Change& change)
{
  return type == Command::HttpRequest::TYPE_DELETE &&
         change.request->getUrlPath().getCharacteristic() == UrlPath::ELEMENT && !change.request->hasFieldsCriteria();
}

bool wroteNothingKnown(const Poco::JSON::Object* body)
{
  return body == nullptr || body->size() == 0;
}

/// Whether one of the names is of a written member.
bool namesWritten(const GroupedSubscriptionList::Names& names, const Poco::JSON::Object& written)
{
  return std::any_of(names.begin(), names.end(), [&written](const std::string& name) { return written.has(name); });
}

/// The changes of a batch that reach one node of the tree, tested against the node's groups.
/// Where they are alike (writes, not deletions, to URLs of one level), the group is tested once
/// against all that they wrote together: no test reads the values written, only their names, so
/// a group that shows (or, a list, sorts or searches by) a member one of them wrote may be
/// concerned (its own comparison of the data decides, as for a change that wrote nothing known),
/// and one that names none is concerned by none. Otherwise the changes are tested one by one
/// until one concerns the group.
/// So the elements written together cost a page of their collection one test, not one each.
///
/// Where every change reaching the node concerns its subscriptions as their criteria say and
/// wrote members known (byFields), the node's groups that the tree hands out are those a write
/// of those members may concern (SubscriptionTree::Selection), and a group whose names decide
/// (namesConcerning) is tested on its names.
class ReachingChanges
{
public:
  ReachingChanges(Command::HttpRequest::RequestType type, const std::vector<SubscriptionManager::Change>& changes,
                  std::vector<std::size_t> reaching, UrlPath::Characteristic node)
    : m_type(type), m_changes(changes), m_reaching(std::move(reaching))
  {
    const SubscriptionManager::Change& first = changes[m_reaching.front()];
    m_alike = m_reaching.size() > 1 && type != Command::HttpRequest::TYPE_DELETE;
    bool allByCriteria = true;
    for (std::size_t place : m_reaching)
    {
      const SubscriptionManager::Change& change = changes[place];
      m_alike = m_alike &&
                change.request->getUrlPath().getCharacteristic() == first.request->getUrlPath().getCharacteristic() &&
                change.request->hasFieldsCriteria() == first.request->hasFieldsCriteria();
      m_wroteNothingKnown = m_wroteNothingKnown || wroteNothingKnown(change.body);
      const SubscriptionMatch match =
        canSubscriptionMatch(type, change.request->getUrlPath(), node, change.request->hasFieldsCriteria());
      m_anyConcerns = m_anyConcerns || match != MATCH_NO;
      allByCriteria = allByCriteria && match == MATCH_BY_CRITERIA;
    }
    m_byFields = allByCriteria && (m_reaching.size() == 1 || m_alike) &&
                 type != Command::HttpRequest::TYPE_DELETE && !m_wroteNothingKnown;
    if ((!m_alike || m_wroteNothingKnown) && !m_byFields)
    {
      return;
    }
    for (std::size_t place : m_reaching)
    {
      for (const auto& member : *changes[place].body)
      {
        m_written.set(member.first, member.second);
      }
    }
  }

  /// What the tree hands out of the node for these changes.
  void select(SubscriptionTree::Selection& selection) const
  {
    if (!m_anyConcerns)
    {
      selection.kind = SubscriptionTree::Selection::NONE;
      return;
    }
    if (!m_byFields)
    {
      return;
    }
    selection.kind = SubscriptionTree::Selection::WRITING;
    for (const auto& member : m_written)
    {
      selection.written.insert(member.first);
    }
  }

  /// Whether one of the changes concerns the group.
  bool concern(const GroupedSubscriptionList::GroupCopy& group) const
  {
    if (group.members->empty())
    {
      return false;
    }
    if (m_byFields && group.names)
    {
      return namesWritten(*group.names, m_written);
    }
    if (m_alike)
    {
      return subscriptionApplies(m_type, *m_changes[m_reaching.front()].request,
                                 m_wroteNothingKnown ? nullptr : &m_written, group.members->front().get());
    }
    return concernedBy(*group.members, [](const SubscriptionManager::Change&) { return true; });
  }

  /// Whether one of the changes that delete their element concerns the group.
  bool deleteFor(const GroupedSubscriptionList::GroupCopy& group) const
  {
    return !group.members->empty() && concernedBy(*group.members, [this](const SubscriptionManager::Change& change) {
             return deletesElement(m_type, change);
           });
  }

private:
  template <typename Which>
  bool concernedBy(const GroupedSubscriptionList::Group& group, Which which) const
  {
    for (std::size_t place : m_reaching)
    {
      const SubscriptionManager::Change& change = m_changes[place];
      if (which(change) && subscriptionApplies(m_type, *change.request, change.body, group.front().get()))
      {
        return true;
      }
    }
    return false;
  }

  const Command::HttpRequest::RequestType m_type;
  const std::vector<SubscriptionManager::Change>& m_changes;
  /// Their places in the batch (the node's changes; a copy, as the tree moves its nodes).
  const std::vector<std::size_t> m_reaching;
  bool m_alike = false;
  bool m_wroteNothingKnown = false;
  /// Some change may concern a subscription of the node.
  bool m_anyConcerns = false;
  bool m_byFields = false;
  Poco::JSON::Object m_written;
};

/// Acts on each group that the test (a question to the node's ReachingChanges, reaching[i] for
/// nodes[i]) finds concerned by the changes reaching its node, in the order of the nodes; ends
/// when act returns false.
template <typename Test, typename Act>
void forEachConcerned(const std::vector<SubscriptionTree::ConcernedNode>& nodes,
                      const std::deque<ReachingChanges>& reaching, Test test, Act act)
{
  for (std::size_t index = 0; index < nodes.size(); ++index)
  {
    for (const GroupedSubscriptionList::GroupCopy& group : nodes[index].groups)
    {
      if (test(reaching[index], group) && !act(*group.members))
      {
        return;
      }
    }
  }
}

}  // namespace

void SubscriptionManager::checkSubscriptions(Command::HttpRequest::RequestType type, const std::vector<Change>& changes,
                                             ChangeOrigin origin)
{
  qev::MutexLock lock(m_changeMutex);
  // Counted before anything is loaded for the changes: no answer loaded before them is shared
  // from now on.
  m_sharedLoads.changeReported();
  const std::uint64_t change = ++m_changes;
  std::vector<const Command::RequestBase*> requests;
  requests.reserve(changes.size());
  for (const Change& each : changes)
  {
    requests.push_back(each.request);
  }
  std::vector<SubscriptionTree::ConcernedNode> nodes;
  // Made once per node, as the tree selects its groups, and asked by both walks below.
  std::deque<ReachingChanges> reaching;
  m_tree.searchSubscriptions(
    requests,
    [type, &changes, &reaching](UrlPath::Characteristic node, const std::vector<std::size_t>& places,
                                SubscriptionTree::Selection& selection) {
      reaching.emplace_back(type, changes, places, node);
      reaching.back().select(selection);
    },
    nodes);
  // What a deletion ends is ended before anything is marked: the collection's turn may come at
  // once, and it has to find its element subscription ended by this change.
  std::set<const SubscriptionObject*> ended;
  if (std::any_of(changes.begin(), changes.end(), [type](const Change& each) { return deletesElement(type, each); }))
  {
    forEachConcerned(
      nodes, reaching,
      [](const ReachingChanges& changesOfNode, const GroupedSubscriptionList::GroupCopy& group) {
        return changesOfNode.deleteFor(group);
      },
      [&](const GroupedSubscriptionList::Group& group) {
        for (SubscriptionObjectPtr subscription : group)
        {
          if (!subscription.isNull() && endIfMadeByAutosubscribe(*subscription, change))
          {
            ended.insert(subscription.get());
          }
        }
        return true;
      });
  }
  forEachConcerned(
    nodes, reaching,
    [](const ReachingChanges& changesOfNode, const GroupedSubscriptionList::GroupCopy& group) {
      return changesOfNode.concern(group);
    },
    [&](const GroupedSubscriptionList::Group& group) {
      for (SubscriptionObjectPtr subscription : group)
      {
        if (Util::MessageSync::isStoppingOnThisThread())
        {
          return false;  // the service stops: its subscriptions end unnotified, however many they are
        }
        if (ended.count(subscription.get()) == 0)
        {
          mark(*subscription, origin);
        }
      }
      return true;
    });
}

void SubscriptionManager::mark(SubscriptionObject& subscription, ChangeOrigin origin)
{
  // A mark each: the updater loads the group's answer once, in turn with the other clients'
  // requests. One subscription that fails keeps no other subscription of these changes from its
  // notification.
  try
  {
    if (followsElements(subscription))
    {
      // Its elements are followed after its turn at the updater: what that loads takes its turn
      // there too. Asked first, so that the mark's one turn serves both.
      subscription.markElementsDue();
    }
    subscription.subscribedDataChanged(origin);
  }
  catch (const Poco::Exception& exception)
  {
    ZUNO_LOG_ERROR << "checkSubscriptions: " << Logging::clientText(subscription.getUri().toString()) << ": "
                   << exception.displayText() << '\n';
  }
  catch (const std::exception& exception)
  {
    ZUNO_LOG_ERROR << "checkSubscriptions: " << Logging::clientText(subscription.getUri().toString()) << ": "
                   << exception.what() << '\n';
  }
}

bool SubscriptionManager::endIfMadeByAutosubscribe(SubscriptionObject& element, std::uint64_t change)
{
  {
    qev::MutexLock lock(m_autoMutex);
    if (!m_followed.end(element, change))
    {
      return false;
    }
  }
  // Its collection lists it no more: the collection's autosubscribe takes it back at its turn,
  // after the list's own update (or subscribes it anew, when the element is listed again by
  // then). Until then nothing is written for it, not the error that the element has gone either.
  element.end();
  return true;
}

bool SubscriptionManager::handleAutoSubscribe(const SubscriptionObject& subscription)
{
  ZUNO_LOG_TRACE << "handleAutoSubscribe" << '\n';
  if (!followsElements(subscription) || m_stopping)
  {
    return true;
  }
  const Net::WebSocketProxy& connection = subscription.getWebSocket();
  // Taken before the list is loaded: a deletion numbered after it may be missing from the list.
  const std::uint64_t listedAfter = m_changes;
  std::vector<std::string> listed;
  if (!loadElementUris(subscription, listed))
  {
    // Unknown, not empty: every element subscription stays as it is.
    ZUNO_LOG_DEBUG << "autosubscribe: the elements of " << Logging::clientText(subscription.getUri().toString())
                   << " could not be loaded - followed again later" << '\n';
    return false;
  }

  FollowedElements::Comparison found;
  std::vector<std::string>& missing = found.missing;
  GroupedSubscriptionList::Group takenOut;
  {
    // The comparison and the claim of what is missing are one step, so that a second run for
    // the same connection (a change on the data thread while the subscribe is answered) finds
    // either the element subscriptions or the claims of this one; one that finds the claims waits
    // for them (m_autoWaiting).
    qev::MutexLock lock(m_autoMutex);
    if (m_stored.count(&subscription) == 0)
    {
      return true;  // unsubscribed meanwhile
    }
    GroupedSubscriptionList::Group existing;
    if (!m_tree.getElementSubscriptionsPerWebsocket(subscription.getUrlPath(), connection, existing))
    {
      ZUNO_LOG_ERROR << "Loading elements for autoSubscribe failed" << '\n';
      return true;
    }
    static const std::multiset<std::string> noClaims;
    const auto claimed = m_autoClaims.find(connection);
    m_followed.compare(subscription, existing, std::move(listed), listedAfter,
                       claimed == m_autoClaims.end() ? noClaims : claimed->second, found);
    // Ended and told in the step that decided it: a list that lists one of them from now on makes
    // a new subscription, acknowledged after this "unsubscribe".
    takeBackLocked(found.takenBack, 0, takenOut);
    if (found.metClaims)
    {
      // Run again once the claims it met are released: it then follows what they made as a list
      // whose element events are alike, so that another list giving it up does not take it back.
      GroupedSubscriptionList::Group here;
      m_tree.getSubscriptionsPerWebsocket(subscription.getUrlPath(), connection, here);
      for (const SubscriptionObjectPtr& list : here)
      {
        if (list.get() == &subscription)
        {
          m_autoWaiting[connection].emplace(list.get(), list);
        }
      }
    }
    if (!missing.empty())
    {
      m_autoClaims[connection].insert(missing.begin(), missing.end());
    }
  }

  struct Unclaim
  {
    SubscriptionManager& manager;
    const Net::WebSocketProxy& connection;
    const std::vector<std::string>& uris;
    ~Unclaim() { manager.releaseClaims(connection, uris); }
  } unclaim{*this, connection, missing};

  finishRemoval(takenOut);
  // Each element loads its initial update: none is begun once the manager is being destroyed,
  // as the updater begins no further try.
  for (const std::string& uri : missing)
  {
    if (m_stopping)
    {
      return true;
    }
    autoSubscribeElement(subscription, uri);
  }
  return true;
}

void SubscriptionManager::releaseClaims(const Net::WebSocketProxy& connection, const std::vector<std::string>& uris)
{
  if (uris.empty())
  {
    return;
  }
  std::map<const SubscriptionObject*, SubscriptionObjectPtr> waiting;
  {
    qev::MutexLock lock(m_autoMutex);
    const auto found = m_autoClaims.find(connection);
    if (found != m_autoClaims.end())
    {
      for (const std::string& uri : uris)
      {
        const auto claim = found->second.find(uri);
        if (claim != found->second.end())
        {
          found->second.erase(claim);
        }
      }
      if (found->second.empty())
      {
        m_autoClaims.erase(found);
      }
    }
    // Each waits for the next release of its connection's claims: one that meets claims again
    // at its new run waits for the next one.
    const auto waited = m_autoWaiting.find(connection);
    if (waited != m_autoWaiting.end())
    {
      waiting.swap(waited->second);
      m_autoWaiting.erase(waited);
    }
  }
  // Marked as for a change, after which the updater follows its elements in turn with the other
  // marks: its list is loaded once more, and sent only when it changed.
  for (auto& list : waiting)
  {
    if (!m_stopping)
    {
      mark(*list.second, ChangeOrigin::CLIENT);
    }
  }
}

bool SubscriptionManager::autoSubscribeElement(const SubscriptionObject& collection, const std::string& uri)
{
  const Net::WebSocketProxy& connection = collection.getWebSocket();
  const WebSocketRequestObject request =
    elementRequest(WebSocketRequestObject::TYPE_SUBSCRIBE, uri,
                   collection.hasInterval() ? Poco::Optional<Poco::Int64>(collection.getInterval())
                                            : Poco::Optional<Poco::Int64>(),
                   collection.hasUpdateLimit() ? Poco::Optional<Poco::Int64>(collection.getUpdateLimit())
                                               : Poco::Optional<Poco::Int64>());
  // Errors are the collection's: none is written once the collection has ended.
  if (!hasValidSubscriptionExpansionLevel(request))
  {
    collection.writeUnlessEnded(
      WebSocketResponseObject(request, WebSocketResponseObject::expandLevel, "").toJsonString());
    return false;
  }
  SubscriptionObjectPtr element =
    addSubscription(connection, request, collection.getDataSource(), collection.getLineLimit());
  if (element->getCancelError() != SUBSCRIPTION_ACCEPTED)
  {
    collection.writeUnlessEnded(
      WebSocketResponseObject(request, element->getCancelError(), element->getCancelMessage()).toJsonString());
    return false;
  }
  bool collectionGone = false;
  {
    qev::MutexLock lock(m_autoMutex);
    collectionGone = m_stored.count(&collection) == 0;
    if (!collectionGone && m_stored.count(element.get()) != 0)
    {
      m_followed.made(collection, element);
    }
  }
  if (collectionGone)
  {
    removeSubscription(*element);  // not acknowledged yet: taken back without a word
    return false;
  }
  // An element unsubscribed meanwhile (by its client) gets no acknowledgement after that of
  // its removal.
  if (!element->writeUnlessEnded(WebSocketResponseObject(request).toJsonString()))
  {
    return false;
  }
  element->initialUpdate();
  return true;
}

void SubscriptionManager::takeBackLocked(const GroupedSubscriptionList::Group& takenBack, std::size_t from,
                                         GroupedSubscriptionList::Group& removed)
{
  for (std::size_t i = from; i < takenBack.size(); ++i)
  {
    SubscriptionObjectPtr element = takenBack[i];
    element->end();
    if (!m_tree.remove(*element, removed) || hasLiveTwinLocked(*element))
    {
      continue;
    }
    // What is out of the tree must reach finishRemoval, and the others must be taken back too:
    // an acknowledgement that cannot be written costs no more than itself.
    try
    {
      writeTo(element->getWebSocket(),
              WebSocketResponseObject(elementRequest(WebSocketRequestObject::TYPE_UNSUBSCRIBE,
                                                     FollowedElements::comparableUri(element->getUri()))));
    }
    catch (const Poco::Exception& exception)
    {
      ZUNO_LOG_ERROR << "autosubscribe: unsubscribe not written: " << exception.displayText() << '\n';
    }
    catch (const std::exception& exception)
    {
      ZUNO_LOG_ERROR << "autosubscribe: unsubscribe not written: " << exception.what() << '\n';
    }
  }
}

bool SubscriptionManager::hasLiveTwinLocked(const SubscriptionObject& element) const
{
  GroupedSubscriptionList::Group here;
  m_tree.getSubscriptionsPerWebsocket(element.getUrlPath(), element.getWebSocket(), here);
  const std::string event = FollowedElements::comparableUri(element.getUri());
  for (const SubscriptionObjectPtr& other : here)
  {
    if (other.get() != &element && !m_followed.isLeaving(*other) &&
        FollowedElements::comparableUri(other->getUri()) == event)
    {
      return true;
    }
  }
  return false;
}

void SubscriptionManager::finishRemoval(GroupedSubscriptionList::Group& removed)
{
  if (removed.empty())
  {
    return;
  }
  unregister(removed);
  release(removed);
}

void SubscriptionManager::handleAutoUnSubscribe(const SubscriptionObject& removed,
                                                const WebSocketRequestObject& request)
{
  ZUNO_LOG_TRACE << "handleAutoUnSubscribe" << '\n';
  if (!followsElements(removed))
  {
    return;
  }
  std::vector<std::string> page;
  const bool paged = request.hasPagingCriteria() && removed.getDataSource() != nullptr;
  if (paged)
  {
    // Only the requested page: its element URLs, loaded through the removed collection's data
    // source (the page request has none of its own). One that cannot be read takes back nothing.
    try
    {
      loadElementUris(*SubscriptionObject::Create(removed.getWebSocket(), request, removed.getDataSource()), page);
    }
    catch (const Poco::Exception& exception)
    {
      page.clear();
      ZUNO_LOG_ERROR << "autounsubscribe: " << exception.displayText() << '\n';
    }
    catch (const std::exception& exception)
    {
      // Whatever failed, the list is out of the tree: its records are given up below all the same.
      page.clear();
      ZUNO_LOG_ERROR << "autounsubscribe: " << exception.what() << '\n';
    }
  }
  GroupedSubscriptionList::Group takenBack;
  GroupedSubscriptionList::Group takenOut;
  {
    qev::MutexLock lock(m_autoMutex);
    m_followed.giveUpAll(removed, paged ? &page : nullptr, takenBack);
    m_followed.forget(removed, takenBack);
    takeBackLocked(takenBack, 0, takenOut);
  }
  finishRemoval(takenOut);
}

bool SubscriptionManager::loadElementUris(const SubscriptionObject& subscription, std::vector<std::string>& uris)
{
  ISubscriptionDataSource* const source = subscription.getDataSource();
  if (source == nullptr)
  {
    return false;
  }
  WebSocketResponseObject reply(subscription);
  reply.setType(WebSocketResponseObject::TYPE_DATA);
  if (!source->fetchData(subscription, reply, ChangeOrigin::CLIENT))
  {
    return false;
  }
  const Poco::JSON::Array::Ptr elements = reply.getDataAsJsonArray();
  if (elements.isNull())
  {
    return false;
  }
  std::string carried;
  for (const auto& parameter : subscription.getUrlPath().getQueryParameters())
  {
    if (parameter.first == UrlPath::QUERY_FIELDS || parameter.first == UrlPath::QUERY_EXPAND)
    {
      carried += (carried.empty() ? "?" : "&") + parameter.first + "=" + parameter.second;
    }
  }
  const std::string& fragment = subscription.getUri().getFragment();
  for (std::size_t i = 0; i < elements->size(); ++i)
  {
    const Poco::JSON::Object::Ptr element = elements->get(i).extract<Poco::JSON::Object::Ptr>();
    const std::string uri = element->get("uri").convert<std::string>();
    const std::string text = Poco::URI(uri).getPathEtc() + carried + (fragment.empty() ? "" : "#" + fragment);
    uris.push_back(FollowedElements::comparableUri(Poco::URI(text)));
  }
  return true;
}

}  // namespace Service
}  // namespace Zuno
