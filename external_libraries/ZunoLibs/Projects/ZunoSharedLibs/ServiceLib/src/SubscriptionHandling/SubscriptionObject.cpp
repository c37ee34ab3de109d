/*
 * Base of every subscription: Create builds a periodic or an on-change subscription from the
 * request and wires in its data source and SharedLoads. All mutable state is guarded by m_mutex:
 * the ended and initialised flags, the due flag, the failure counters, the size waiting for queue
 * room, the scheduler and the data source. Data is loaded with the lock released, through
 * SharedLoads or directly from the data source. It is then sent under the lock, so end() and every
 * write are ordered. The static comparison helpers decide whether a new load differs from the last
 * one: pages by their whole text, objects member by member with nested objects reduced to their
 * identity members, and lists by their items' ids.
 */
#include "SubscriptionHandling/SubscriptionObject.h"

#include <algorithm>
#include <limits>
#include <sstream>

#include <Poco/Bugcheck.h>
#include <Poco/Exception.h>
#include <Poco/JSON/Stringifier.h>
#include <Poco/Net/NetException.h>

#include "Command/Query/Paging.h"
#include "Command/WebSocketResponseObject.h"
#include "Logging/Log.h"
#include "SubscriptionHandling/ISubscriptionDataSource.h"
#include "SubscriptionHandling/OnChangeSubscriptionObject.h"
#include "SubscriptionHandling/PeriodicSubscriptionObject.h"
#include "SubscriptionHandling/SharedLoads.h"
#include "SubscriptionHandling/SubscriptionUpdater.h"
#include "Time/Timestamp.h"
#include "Util/JSONTools.h"

namespace Zuno {
namespace Service {

namespace {

// Runs in the constructor's base initializer, so a proxy without a websocket throws
// NullPointerException before address() is asked and before any subscription state exists.
const Net::WebSocketProxy& requireSocket(const Net::WebSocketProxy& connection)
{
  if (connection.websocket().isNull())
  {
    throw Poco::NullPointerException();
  }
  return connection;
}

// Only the request's first Paging criterion counts. A missing or invalid one, or a limit of zero,
// gives PAGING_NONE, and then checkPagingObject never touches the notification. Every request type
// other than offset with limit and offset alone falls to PAGING_LIMIT.
SubscriptionObject::PagingKind pagingKindOf(const Command::RequestBase& request)
{
  const Poco::SharedPtr<Command::Paging> paging = request.getFirstCriterion<Command::Paging>();
  if (paging.isNull() || !paging->isValid() || paging->getType() == Command::Paging::PAGING_TYPE_LIMIT_ZERO)
  {
    return SubscriptionObject::PAGING_NONE;
  }
  switch (paging->getPagingRequestType())
  {
    case Command::Paging::REQUEST_OFFSET_AND_LIMIT:
      return SubscriptionObject::PAGING_OFFSET_LIMIT;
    case Command::Paging::REQUEST_OFFSET_ONLY:
      return SubscriptionObject::PAGING_OFFSET;
    default:
      return SubscriptionObject::PAGING_LIMIT;
  }
}

/// Whether the paging block has to go for the kind.
bool dropsPaging(SubscriptionObject::PagingKind kind, const Poco::JSON::Object& paging)
{
  switch (kind)
  {
    // With both offset and limit the block is always removed.
    case SubscriptionObject::PAGING_OFFSET_LIMIT:
      return true;
    // With an offset alone the block goes only when it has no next member; while one is present it
    // stays.
    case SubscriptionObject::PAGING_OFFSET:
      return !paging.has(Command::ResponseObject::FIELD_PAGING_NEXT);
    // With a limit alone the block goes only when the total page count converts to exactly 1. For
    // example, 1 drops it, while 3 or a missing count keeps it.
    case SubscriptionObject::PAGING_LIMIT:
      try
      {
        const Poco::Dynamic::Var totalPages = paging.get(Command::ResponseObject::FIELD_PAGING_TOTAL_PAGES);
        return !totalPages.isEmpty() && totalPages.convert<Poco::UInt32>() == 1;
      }
      catch (const Poco::Exception&)
      {
        // A block whose page count does not convert stays.
        return false;
      }
    default:
      return false;
  }
}

/// Compares two values of one member or position: objects by the object rule at objectDepth,
/// arrays by the array rule at arrayDepth, anything else as dynamic values.
bool compareValues(const Poco::Dynamic::Var& a, const Poco::Dynamic::Var& b, std::uint8_t objectDepth,
                   std::uint8_t arrayDepth)
{
  // Arrays are tried before objects, so a side that is an array or object facing anything else
  // counts as different.
  if (const Poco::JSON::Array* arrayA = Util::JSONTools::extractJsonArray(a))
  {
    const Poco::JSON::Array* arrayB = Util::JSONTools::extractJsonArray(b);
    return arrayB != nullptr && SubscriptionObject::firstLevelCompare(*arrayA, *arrayB, arrayDepth);
  }
  if (const Poco::JSON::Object* objectA = Util::JSONTools::extractJsonObject(a))
  {
    const Poco::JSON::Object* objectB = Util::JSONTools::extractJsonObject(b);
    return objectB != nullptr && SubscriptionObject::firstLevelCompare(*objectA, *objectB, objectDepth);
  }
  return !(a != b);
}

/// A page (a notification with a "paging" block) is compared by its whole content, its items'
/// members included: the same page loaded again for a change elsewhere is no change, and one
/// whose items changed is one, whatever the rule of its kind would look at.
enum class Pages
{
  NONE,       ///< neither carries a block: the rule of the kind decides
  SAME,       ///< both carry one, and the same content
  DIFFERENT   ///< one carries a block, or their contents differ
};

// Used first by both isEqualData and isEqualDataList, so any paged notification is judged here and
// never by the member or id rules.
Pages comparePages(const Command::WebSocketResponseObject& a, const Command::WebSocketResponseObject& b)
{
  const Poco::JSON::Object::Ptr pagingA = a.getPaging();
  const Poco::JSON::Object::Ptr pagingB = b.getPaging();
  if (pagingA.isNull() && pagingB.isNull())
  {
    return Pages::NONE;
  }
  if (pagingA.isNull() || pagingB.isNull())
  {
    return Pages::DIFFERENT;
  }
  return SubscriptionObject::pageText(a) == SubscriptionObject::pageText(b) ? Pages::SAME : Pages::DIFFERENT;
}

}  // namespace

// The interval alone picks the class. The data source goes through its own locking setter, and
// m_sharedLoads is set under the mutex because loadForGroup reads it under that lock. Scheduling
// works only after setScheduler; until then scheduleLocked warns and returns false.
SubscriptionObjectPtr SubscriptionObject::Create(const Net::WebSocketProxy& connection,
                                                 const Command::WebSocketRequestObject& request,
                                                 ISubscriptionDataSource* dataSource, SharedLoads* sharedLoads)
{
  SubscriptionObjectPtr subscription;
  if (request.hasInterval())
  {
    subscription = new PeriodicSubscriptionObject(connection, request);
  }
  else
  {
    subscription = new OnChangeSubscriptionObject(connection, request);
  }
  subscription->setDataSource(dataSource);
  qev::MutexLock lock(subscription->m_mutex);
  subscription->m_sharedLoads = sharedLoads;
  return subscription;
}

// The base class takes the local address through requireSocket, so the socket check happens before
// the paging kind or the clock is set up.
SubscriptionObject::SubscriptionObject(const Net::WebSocketProxy& connection,
                                       const Command::WebSocketRequestObject& request)
  : SubscriptionRequest(request, requireSocket(connection).address(), connection.peerAddress()),
    m_websocket(connection),
    m_pagingKind(pagingKindOf(request)),
    m_lastUpdate(0)
{
  poco_assert_msg(!request.getJsonObject().isNull(), "subscription request without its JSON object");
  // What was read is all a subscription needs, and its criteria are only read; the JSON object
  // stays with the request it came from (which may still change its event).
  forgetSource();
  // Without an explicit updateLimit, getUpdateLimit already reports the default, which is what the
  // log line shows.
  if (!hasUpdateLimit())
  {
    ZUNO_LOG_DEBUG << "New subscription without updateLimit - using default value of " << getUpdateLimit() << "ms."
                   << '\n';
  }
}

SubscriptionObject::~SubscriptionObject() = default;

// getIdleTimeLocked may say 0. While a text is waiting for room, the answer is raised to at least
// ROOM_RETRY_MS.
Poco::UInt32 SubscriptionObject::getIdleTime() const
{
  qev::MutexLock lock(m_mutex);
  const Poco::UInt32 idle = getIdleTimeLocked();
  // The peer reads at its own pace: a notification waiting for room is not tried in a tight loop.
  return m_waitingForRoom != 0 ? std::max(idle, ROOM_RETRY_MS) : idle;
}

bool SubscriptionObject::canSendNow() const
{
  qev::MutexLock lock(m_mutex);
  return canSendNowLocked();
}

// After end() this clears the flag instead of setting it, so an ended subscription never becomes
// due.
void SubscriptionObject::markElementsDue()
{
  qev::MutexLock lock(m_mutex);
  m_elementsDue = !m_ended;
}

// Reads and clears in one locked step, so each mark is taken by exactly one caller.
bool SubscriptionObject::takeElementsDue()
{
  qev::MutexLock lock(m_mutex);
  const bool due = m_elementsDue;
  m_elementsDue = false;
  return due;
}

// On a failed element follow-up, both failure counters grow and the flag is set again (unless
// ended), so another try is asked for.
void SubscriptionObject::elementsFollowed(bool listLoaded)
{
  qev::MutexLock lock(m_mutex);
  if (listLoaded)
  {
    // A list loaded in the try whose data load failed ends no wait: the data is still unknown.
    m_failedLoads = m_dataFailed ? m_failedLoads : 0;
    return;
  }
  ++m_failedLoads;
  ++m_failures;
  m_elementsDue = !m_ended;
}

bool SubscriptionObject::isWaitingForRoom() const
{
  qev::MutexLock lock(m_mutex);
  return m_waitingForRoom != 0;
}

bool SubscriptionObject::isRetryingLoad() const
{
  qev::MutexLock lock(m_mutex);
  return m_failedLoads != 0;
}

std::uint64_t SubscriptionObject::failureCount() const
{
  qev::MutexLock lock(m_mutex);
  return m_failures;
}

bool SubscriptionObject::isUrgent() const
{
  qev::MutexLock lock(m_mutex);
  return m_urgent;
}

std::uint64_t SubscriptionObject::roomTakenCount() const
{
  qev::MutexLock lock(m_mutex);
  return m_roomTaken;
}

// Passing a null notification makes countLoadLocked count one failed load.
void SubscriptionObject::countFailedTry()
{
  qev::MutexLock lock(m_mutex);
  countLoadLocked(SharedNotificationPtr());
}

bool SubscriptionObject::isInitialized() const
{
  qev::MutexLock lock(m_mutex);
  return m_initialised;
}

Poco::Clock SubscriptionObject::getLastUpdate() const
{
  qev::MutexLock lock(m_mutex);
  return m_lastUpdate;
}

void SubscriptionObject::setDataSource(ISubscriptionDataSource* dataSource)
{
  qev::MutexLock lock(m_mutex);
  m_dataSource = dataSource;
}

ISubscriptionDataSource* SubscriptionObject::getDataSource() const
{
  qev::MutexLock lock(m_mutex);
  return m_dataSource;
}

// Runs without m_mutex; getDataSource and isUrgent each lock only briefly. An urgent subscription
// loads as APPLICATION and any other as CLIENT. A failed fetch returns null, and checkPagingObject
// then returns at once.
NotificationPtr SubscriptionObject::loadNotificationData() const
{
  ISubscriptionDataSource* const dataSource = getDataSource();
  if (dataSource == nullptr)
  {
    ZUNO_LOG_ERROR << "Failed to retrieve subscription data - no data source defined" << '\n';
    return NotificationPtr();
  }
  ZUNO_LOG_TRACE << "Loading data for subscription '" << Logging::clientText(getEvent().toString()) << "'" << '\n';
  const ChangeOrigin origin = isUrgent() ? ChangeOrigin::APPLICATION : ChangeOrigin::CLIENT;
  NotificationPtr notification = new Command::WebSocketResponseObject(*this);
  notification->setStatus(Command::StatusObject::STATUS_NONE);
  notification->setEvent(getEvent());
  notification->setType(Command::WebSocketRequestObject::TYPE_DATA);
  if (!dataSource->fetchData(*this, *notification, origin))
  {
    ZUNO_LOG_ERROR << "Failed to retrieve subscription data for subscription "
                   << Logging::clientText(getEvent().toString()) << '\n';
    notification.reset();
  }
  checkPagingObject(notification);
  return notification;
}

// A failed load stays null instead of being wrapped.
SharedNotificationPtr SubscriptionObject::loadSharedNotification() const
{
  const NotificationPtr loaded = loadNotificationData();
  return loaded.isNull() ? SharedNotificationPtr() : SharedNotificationPtr(new SharedNotification(loaded));
}

bool SubscriptionObject::send(const SharedNotificationPtr& notification)
{
  qev::MutexLock lock(m_mutex);
  return sendLocked(notification);
}

// m_sharedLoads is copied under the lock and the load runs after the lock is released, so m_mutex
// is not held while data is fetched.
SharedNotificationPtr SubscriptionObject::loadForGroup() const
{
  SharedLoads* sharedLoads = nullptr;
  {
    qev::MutexLock lock(m_mutex);
    sharedLoads = m_sharedLoads;
  }
  return sharedLoads != nullptr ? sharedLoads->load(*this) : loadSharedNotification();
}

// The caller holds m_mutex. The answer is false when the subscription has ended, the notification
// is null, or an IF_ROOM write found no room. A Poco WebSocketException or any other exception is
// only logged and then handled like a successful send: the clock advances, roomTaken may grow and
// sentLocked records the notification.
bool SubscriptionObject::sendLocked(const SharedNotificationPtr& notification, Delivery delivery)
{
  if (m_ended)
  {
    ZUNO_LOG_DEBUG << "SubscriptionObject: subscription has ended - nothing sent for "
                   << Logging::clientText(getEvent().toString()) << '\n';
    return false;
  }
  if (!notification)
  {
    ZUNO_LOG_ERROR << "SubscriptionObject: Failed to send invalid notification data!" << '\n';
    return false;
  }
  const std::string event = getEvent().toString();
  try
  {
    ZUNO_LOG_TRACE << "Sending subscription notification for event '" << Logging::clientText(event) << "' to "
                   << m_websocket.peerAddress().toString() << '\n';
    const std::string text =
      notification->text(event, static_cast<Poco::Int64>(Timestamp::createTimestamp().asMilliseconds()));
    if (!writeLocked(text, delivery))
    {
      ZUNO_LOG_TRACE << "Send queue of " << m_websocket.peerAddress().toString() << " has no room for '"
                     << Logging::clientText(event) << "' now" << '\n';
      // The text goes with the answer; what stays is the size the queue has to make room for.
      m_waitingForRoom = std::max<std::size_t>(text.size(), 1);
      return false;
    }
    // A write that went through clears any earlier wait for room.
    m_waitingForRoom = 0;
  }
  catch (const Poco::Net::WebSocketException& e)
  {
    ZUNO_LOG_ERROR << "Failed to send websocketSubscriptionUpdate. " << e.className() << '\n';
  }
  catch (...)
  {
    ZUNO_LOG_ERROR << "Failed to send websocketSubscriptionUpdate. Unknown exception" << '\n';
  }
  m_lastUpdate.update();
  // Only IF_ROOM deliveries are counted.
  m_roomTaken += delivery == Delivery::IF_ROOM ? 1 : 0;
  sentLocked(notification);
  return true;
}

// The updater's lock comes after this one, and the connection manager's queue lock never waits
// for a subscription.
QEV_CALLS_OUT_UNDER_LOCK
bool SubscriptionObject::hasRoomLocked()
{
  // Room needs both the scheduler's turn (or no scheduler) and queue room for the waiting size.
  // Because of short-circuit evaluation, hasRoomFor is not asked when the turn is refused.
  if ((m_scheduler == nullptr || m_scheduler->hasRoomTurn(this, m_lastUpdate.raw())) &&
      m_websocket.hasRoomFor(m_waitingForRoom))
  {
    return true;
  }
  // Stays at least 1 after a refusal, so isWaitingForRoom and getIdleTime's backoff apply even
  // before any text size is known.
  m_waitingForRoom = std::max<std::size_t>(m_waitingForRoom, 1);
  return false;
}

// A successful load resets the run of failed loads to 0; m_failures only ever grows.
void SubscriptionObject::countLoadLocked(const SharedNotificationPtr& loaded)
{
  m_dataFailed = !loaded;
  m_failedLoads = loaded ? 0 : m_failedLoads + 1;
  m_failures += loaded ? 0 : 1;
}

// With no failed loads the base wait applies.
Poco::UInt32 SubscriptionObject::loadRetryWaitLocked() const
{
  if (m_failedLoads == 0)
  {
    return RETRY_WITHOUT_DATA_MS;
  }
  // Doubled with every further failure: 10, 20, 40 ... ms, at most LOAD_RETRY_MAX_MS.
  const Poco::UInt32 doublings = std::min<Poco::UInt32>(m_failedLoads - 1, 16);
  return std::min<Poco::UInt32>(RETRY_WITHOUT_DATA_MS << doublings, LOAD_RETRY_MAX_MS);
}

// The write only queues the text at the connection manager, whose lock never waits for a
// subscription (a connection it has to remove is removed by its own worker); holding m_mutex
// across it orders every write against end().
QEV_CALLS_OUT_UNDER_LOCK
bool SubscriptionObject::writeLocked(const std::string& text, Delivery delivery) const
{
  // Only IF_ROOM can refuse; the plain write always reports true.
  if (delivery == Delivery::IF_ROOM)
  {
    return m_websocket.writeIfRoom(text);
  }
  m_websocket.write(text);
  return true;
}

// The flags are checked under the lock and the load runs without it. If end() comes in between,
// sendLocked sends nothing, yet m_initialised is still set.
void SubscriptionObject::initialUpdate()
{
  {
    qev::MutexLock lock(m_mutex);
    if (m_initialised || m_ended)
    {
      return;
    }
  }
  const SharedNotificationPtr notification = loadForGroup();
  qev::MutexLock lock(m_mutex);
  ZUNO_LOG_DEBUG << "initialUpdate" << ": send initial update for subscription "
                 << Logging::clientText(getEvent().toString()) << '\n';
  sendLocked(notification);
  m_initialised = true;
}

// From here on sendLocked and writeUnlessEnded write nothing, and markElementsDue clears instead
// of setting.
void SubscriptionObject::end()
{
  qev::MutexLock lock(m_mutex);
  m_ended = true;
}

// False only when ended; the result of writeLocked is not checked.
bool SubscriptionObject::writeUnlessEnded(const std::string& text) const
{
  qev::MutexLock lock(m_mutex);
  if (m_ended)
  {
    return false;
  }
  writeLocked(text);
  return true;
}

void SubscriptionObject::checkPagingObject(NotificationPtr& notification) const
{
  if (notification.isNull() || m_pagingKind == PAGING_NONE)
  {
    return;
  }
  const Poco::JSON::Object::Ptr paging = notification->getPaging();
  // Only a present block is tested, by the rule of this subscription's paging kind.
  if (!paging.isNull() && dropsPaging(m_pagingKind, *paging))
  {
    notification->resetPagingObject();
  }
}

// handleNewScheduler runs while m_mutex is still held.
void SubscriptionObject::setScheduler(SubscriptionUpdater* scheduler)
{
  qev::MutexLock lock(m_mutex);
  m_scheduler = scheduler;
  handleNewScheduler();
}

void SubscriptionObject::schedule() const
{
  qev::MutexLock lock(m_mutex);
  scheduleLocked();
}

// Without a scheduler nothing is scheduled. An ended subscription logs at debug level and any
// other warns. The urgent flag goes to the scheduler with this subscription.
bool SubscriptionObject::scheduleLocked() const
{
  if (m_scheduler == nullptr)
  {
    if (m_ended)
    {
      // Detached on its removal: nothing is amiss.
      ZUNO_LOG_DEBUG << "schedule" << ": subscription has ended - not scheduled" << '\n';
    }
    else
    {
      ZUNO_LOG_WARNING << "schedule" << ": scheduler not set, subscription object is not fully initialised" << '\n';
    }
    return false;
  }
  return m_scheduler->schedule(this, m_urgent);
}

Poco::Clock::ClockDiff SubscriptionObject::elapsedSinceLastUpdateLocked() const
{
  return m_lastUpdate.elapsed();
}

// ClockDiff is in microseconds. For example, a span of 500000 with 200000 elapsed leaves 300 ms,
// and an overdue span gives 0.
Poco::UInt32 SubscriptionObject::remainingMsLocked(Poco::Clock::ClockDiff span) const
{
  const Poco::Clock::ClockDiff remaining = span - elapsedSinceLastUpdateLocked();
  return remaining <= 0 ? 0 : saturatedMs(remaining);
}

// Converts microseconds to milliseconds and clamps to the UInt32 maximum instead of wrapping.
Poco::UInt32 SubscriptionObject::saturatedMs(Poco::Clock::ClockDiff microseconds)
{
  return static_cast<Poco::UInt32>(
    std::min<Poco::Clock::ClockDiff>(microseconds / 1000, std::numeric_limits<Poco::UInt32>::max()));
}

// The text of the paging block followed by the data member's text; a notification with neither
// gives an empty string.
std::string SubscriptionObject::pageText(const Command::WebSocketResponseObject& notification)
{
  std::ostringstream out;
  const Poco::JSON::Object::Ptr paging = notification.getPaging();
  if (!paging.isNull())
  {
    paging->stringify(out, 0);
  }
  // The block first: its text ends with its own closing brace, so no data text can run into it.
  const Poco::SharedPtr<Poco::JSON::Object> object = notification.getObject();
  if (!object.isNull() && object->has(Command::ResponseObject::FIELD_DATA))
  {
    Poco::JSON::Stringifier::stringify(object->get(Command::ResponseObject::FIELD_DATA), out, 0);
  }
  return out.str();
}

// A null on either side counts as different. Paged notifications are decided by comparePages.
// Object data is then compared at depth 0; anything else is compared as arrays, where two null
// arrays are equal.
bool SubscriptionObject::isEqualData(const NotificationPtr& last, const NotificationPtr& next)
{
  if (last.isNull() || next.isNull())
  {
    return false;
  }
  const Pages pages = comparePages(*last, *next);
  if (pages != Pages::NONE)
  {
    return pages == Pages::SAME;
  }
  if (const Poco::JSON::Object::Ptr lastObject = last->getDataAsJsonObject())
  {
    const Poco::JSON::Object::Ptr nextObject = next->getDataAsJsonObject();
    return !nextObject.isNull() && firstLevelCompare(*lastObject, *nextObject, 0);
  }
  return firstLevelCompare(last->getDataAsJsonArray(), next->getDataAsJsonArray(), 0);
}

// Two nulls are equal and one null is not. Without paging, only the item count and each position's
// "id" are compared, so changed members of an item with the same id count as equal. Two items that
// both lack an id count as equal at that position.
bool SubscriptionObject::isEqualDataList(const NotificationPtr& last, const NotificationPtr& next)
{
  if (last.isNull() || next.isNull())
  {
    return last.isNull() && next.isNull();
  }
  const Pages pages = comparePages(*last, *next);
  if (pages != Pages::NONE)
  {
    return pages == Pages::SAME;
  }
  const Poco::JSON::Array::Ptr lastList = last->getDataAsJsonArray();
  const Poco::JSON::Array::Ptr nextList = next->getDataAsJsonArray();
  if (lastList.isNull() || nextList.isNull() || lastList->size() != nextList->size())
  {
    return false;
  }
  for (std::size_t i = 0; i < lastList->size(); ++i)
  {
    const Poco::JSON::Object::Ptr lastItem =
      lastList->get(static_cast<unsigned int>(i)).extract<Poco::JSON::Object::Ptr>();
    const Poco::JSON::Object::Ptr nextItem =
      nextList->get(static_cast<unsigned int>(i)).extract<Poco::JSON::Object::Ptr>();
    const bool lastHasId = lastItem->has("id");
    if (lastHasId != nextItem->has("id"))
    {
      return false;
    }
    if (lastHasId && lastItem->get("id").convert<std::string>() != nextItem->get("id").convert<std::string>())
    {
      return false;
    }
  }
  return true;
}

// At depth 0 both objects need the same size, and their names and values must match pairwise, with
// nested values compared at depth 1. At a deeper level only the IDENTITY_MEMBERS present in a are
// compared, so an empty a or one without any of them always matches.
bool SubscriptionObject::firstLevelCompare(const Poco::JSON::Object& a, const Poco::JSON::Object& b, std::uint8_t depth)
{
  if (depth == 0 && a.size() != b.size())
  {
    return false;
  }
  if (a.size() == 0)
  {
    return true;
  }
  if (depth > 0)
  {
    for (const char* name : IDENTITY_MEMBERS)
    {
      if (a.has(name) && a.get(name) != b.get(name))
      {
        return false;
      }
    }
    return true;
  }
  // Both walk their members in ascending name order.
  for (auto itA = a.begin(), itB = b.begin(); itA != a.end() && itB != b.end(); ++itA, ++itB)
  {
    if (itA->first != itB->first || !compareValues(itA->second, itB->second, 1, 1))
    {
      return false;
    }
  }
  return true;
}

// Sizes must be equal. Objects in the elements are compared at depth, and nested arrays at depth
// plus 1.
bool SubscriptionObject::firstLevelCompare(const Poco::JSON::Array& a, const Poco::JSON::Array& b, std::uint8_t depth)
{
  if (a.size() != b.size())
  {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i)
  {
    const unsigned int index = static_cast<unsigned int>(i);
    if (!compareValues(a.get(index), b.get(index), depth, static_cast<std::uint8_t>(depth + 1)))
    {
      return false;
    }
  }
  return true;
}

// Two null pointers are equal; one null pointer is not.
bool SubscriptionObject::firstLevelCompare(const Poco::JSON::Object::Ptr& a, const Poco::JSON::Object::Ptr& b,
                                           std::uint8_t depth)
{
  if (a.isNull() || b.isNull())
  {
    return a.isNull() && b.isNull();
  }
  return firstLevelCompare(*a, *b, depth);
}

// The same null rule as for objects: both null are equal, exactly one null is not.
bool SubscriptionObject::firstLevelCompare(const Poco::JSON::Array::Ptr& a, const Poco::JSON::Array::Ptr& b,
                                           std::uint8_t depth)
{
  if (a.isNull() || b.isNull())
  {
    return a.isNull() && b.isNull();
  }
  return firstLevelCompare(*a, *b, depth);
}

}  // namespace Service
}  // namespace Zuno
