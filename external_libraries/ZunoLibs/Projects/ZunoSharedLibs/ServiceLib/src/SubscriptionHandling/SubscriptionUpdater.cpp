#include "SubscriptionHandling/SubscriptionUpdater.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include <Poco/Exception.h>
#include <Poco/ThreadPool.h>

#include "Logging/Log.h"
#include "Util/DebugUtils.h"

namespace Zuno {
namespace Service {

const Poco::UInt32 SubscriptionUpdater::MAX_WAIT_MS = 5000;
const unsigned SubscriptionUpdater::URGENT_TRIES_IN_A_ROW = 8;

SubscriptionUpdater::SubscriptionUpdater(ElementsHandler elements) : m_elements(std::move(elements)) {}

SubscriptionUpdater::~SubscriptionUpdater()
{
  ZUNO_LOG_TRACE << "SubscriptionUpdater::dtor" << '\n';
  Registered dropped;
  {
    qev::MutexLock lock(m_mutex);
    dropped.swap(m_registered);
    m_shuttingDown = true;
    m_wakeRequested = true;
    m_wakeUp.notify_all();
    // The woken thread finds none of its subscriptions registered, sees the stop and leaves.
    lock.wait(m_loopEnded, [this]() QEV_NO_THREAD_SAFETY_ANALYSIS { return !m_loopActive; });
  }
}

bool SubscriptionUpdater::add(SubscriptionObjectPtr subscription)
{
  if (subscription.isNull())
  {
    return false;
  }
  qev::MutexLock membership(m_membershipMutex);
  {
    qev::MutexLock lock(m_mutex);
    if (m_shuttingDown || m_closed)
    {
      return false;
    }
    Entry entry;
    entry.subscription = subscription;
    entry.serial = ++m_lastSerial;
    m_registered[subscription.get()] = std::move(entry);
  }
  // Registered first: a periodic subscription schedules itself from here.
  subscription->setScheduler(this);
  return true;
}

void SubscriptionUpdater::remove(SubscriptionObjectPtr subscription)
{
  ZUNO_LOG_TRACE << "SubscriptionUpdater::remove" << '\n';
  qev::MutexLock membership(m_membershipMutex);
  SubscriptionObjectPtr share;
  {
    qev::MutexLock lock(m_mutex);
    const auto found = m_registered.find(subscription.get());
    if (found == m_registered.end())
    {
      ZUNO_LOG_DEBUG << "SubscriptionUpdater::remove: subscription not found" << '\n';
    }
    else
    {
      leaveLineLocked(found->first, found->second);
      // Released after the lock: the last share may destroy the subscription. Its items are
      // passed over when reached.
      share.swap(found->second.subscription);
      m_registered.erase(found);
    }
  }
  if (subscription.isNull())
  {
    throw Poco::NullPointerException();
  }
  subscription->setScheduler(nullptr);
}

void SubscriptionUpdater::close()
{
  {
    qev::MutexLock membership(m_membershipMutex);
    qev::MutexLock lock(m_mutex);
    m_closed = true;
  }
  clear();
}

void SubscriptionUpdater::clear()
{
  ZUNO_LOG_TRACE << "SubscriptionUpdater::clear" << '\n';
  qev::MutexLock membership(m_membershipMutex);
  Registered moved;
  {
    qev::MutexLock lock(m_mutex);
    moved.swap(m_registered);
    for (Lane& lane : m_lanes)
    {
      lane.queues.clear();
      lane.round.clear();
    }
    m_waits.clear();
    m_lines.clear();
  }
  for (auto& entry : moved)
  {
    if (!entry.second.subscription.isNull())
    {
      entry.second.subscription->setScheduler(nullptr);
    }
  }
}

bool SubscriptionUpdater::schedule(const SubscriptionObject* subscription, bool urgent)
{
  qev::MutexLock lock(m_mutex);
  const bool held = addToSchedule(subscription, urgent);
  m_wakeRequested = true;
  m_wakeUp.notify_all();
  return held;
}

Poco::UInt32 SubscriptionUpdater::nextWait(Poco::UInt32 wait, Poco::UInt32 idleTime)
{
  return wait >= idleTime ? idleTime : wait;
}

bool SubscriptionUpdater::addToSchedule(const SubscriptionObject* subscription, bool urgent)
{
  if (m_shuttingDown)
  {
    ZUNO_LOG_DEBUG << "addToSchedule" << ": SubscriptionUpdater is shutting down." << '\n';
    return false;
  }
  const auto found = m_registered.find(subscription);
  if (found == m_registered.end())
  {
    ZUNO_LOG_WARNING << "addToSchedule" << ": subscription not registered." << '\n';
    return false;
  }
  Entry& entry = found->second;
  const bool raised = urgent && !entry.urgent;
  // A subscription's urgency holds until its mark is served: the urgency of a new scheduling is
  // the subscription's own, one that is held already is only raised.
  entry.urgent = urgent || ((entry.scheduled || entry.inLine) && entry.urgent);
  if (entry.scheduled && !(entry.waiting && !entry.backingOff))
  {
    if (raised && !entry.waiting)
    {
      // Queued in its connection's ordinary queue: queued in the urgent lane too.
      ZUNO_LOG_TRACE << "subscription made urgent" << '\n';
      enqueueLocked(subscription, entry);
    }
    else
    {
      ZUNO_LOG_TRACE << "subscription already scheduled" << '\n';
    }
  }
  else if (entry.inLine && raised)
  {
    // Made urgent in its connection's line: it goes to the line's front, and is tried to see
    // whether that gives it the turn; the one in turn may change.
    const Net::WebSocketProxy& connection = entry.subscription->getWebSocket();
    const SubscriptionObject* const had = inTurnLocked(connection);
    std::set<Place>& places = m_lines[connection].places;
    places.erase(Place(entry.lineKey, subscription));
    entry.lineKey = lineKeyOf(entry, entry.lineKey);
    places.emplace(entry.lineKey, subscription);
    enqueueLocked(subscription, entry);
    passTurnLocked(connection, had, subscription);
  }
  else if (entry.inLine && !hasTurnLocked(subscription, entry, entry.lineKey))
  {
    // A mark in its connection's line: its turn schedules it.
    ZUNO_LOG_TRACE << "subscription waits for its turn" << '\n';
  }
  else
  {
    // A waiting one is queued at once: what it waits for (its update limit, its period, room)
    // it looks at itself, without loading, and it may have elements to follow.
    ZUNO_LOG_TRACE << "subscription scheduled" << '\n';
    enqueueLocked(subscription, entry);
  }
  if (!m_loopActive && anyQueuedLocked())
  {
    startLoop();
  }
  return true;
}

bool SubscriptionUpdater::anyQueuedLocked() const
{
  return !m_lanes[URGENT_LANE].round.empty() || !m_lanes[ORDINARY_LANE].round.empty();
}

void SubscriptionUpdater::enqueueLocked(const SubscriptionObject* subscription, Entry& entry)
{
  // A wait item left behind is passed over: the entry no longer waits.
  entry.waiting = false;
  entry.backingOff = false;
  entry.scheduled = true;
  Lane& lane = m_lanes[entry.urgent ? URGENT_LANE : ORDINARY_LANE];
  const Net::WebSocketProxy& connection = entry.subscription->getWebSocket();
  auto queue = lane.queues.find(connection);
  if (queue == lane.queues.end())
  {
    queue = lane.queues.emplace(connection, std::deque<Item>()).first;
    lane.round.push_back(connection);
  }
  queue->second.push_back(Item{subscription, entry.serial});
}

SubscriptionUpdater::Entry* SubscriptionUpdater::currentLocked(const Item& item)
{
  const auto found = m_registered.find(item.subscription);
  return found == m_registered.end() || found->second.serial != item.serial ? nullptr : &found->second;
}

SubscriptionObjectPtr SubscriptionUpdater::takeNextLocked()
{
  const bool ordinaryFirst = m_urgentInARow >= URGENT_TRIES_IN_A_ROW;
  const LaneIndex order[LANE_COUNT] = {ordinaryFirst ? ORDINARY_LANE : URGENT_LANE,
                                       ordinaryFirst ? URGENT_LANE : ORDINARY_LANE};
  for (const LaneIndex index : order)
  {
    Lane& lane = m_lanes[index];
    while (!lane.round.empty())
    {
      const auto queue = lane.queues.find(lane.round.front());
      std::deque<Item>& items = queue->second;
      const Item item = items.front();
      items.pop_front();
      if (items.empty())
      {
        lane.queues.erase(queue);
        lane.round.pop_front();
      }
      else
      {
        // Its next one waits for a turn of each other connection.
        lane.round.push_back(lane.round.front());
        lane.round.pop_front();
      }
      Entry* const entry = currentLocked(item);
      if (entry == nullptr || !entry->scheduled || entry->waiting)
      {
        continue;  // removed, or tried since it was queued
      }
      entry->scheduled = false;
      m_urgentInARow = index == URGENT_LANE ? std::min(m_urgentInARow + 1, URGENT_TRIES_IN_A_ROW) : 0;
      return entry->subscription;
    }
  }
  return SubscriptionObjectPtr();
}

Poco::UInt32 SubscriptionUpdater::queueDueLocked(Poco::Clock::ClockVal now)
{
  while (!m_waits.empty())
  {
    const auto first = m_waits.begin();
    if (first->first > now)
    {
      const Poco::Clock::ClockDiff remaining = first->first - now;
      return nextWait(MAX_WAIT_MS, static_cast<Poco::UInt32>((remaining + 999) / 1000));
    }
    const Item item = first->second;
    const Poco::Clock::ClockVal dueAt = first->first;
    m_waits.erase(first);
    Entry* const entry = currentLocked(item);
    if (entry != nullptr && entry->waiting && entry->dueAt == dueAt)
    {
      enqueueLocked(item.subscription, *entry);
    }
  }
  return MAX_WAIT_MS;
}

void SubscriptionUpdater::startLoop()
{
  m_loopActive = true;
  try
  {
    Poco::ThreadPool::defaultPool().start(*this);
  }
  catch (...)
  {
    m_loopActive = false;
    throw;
  }
}

void SubscriptionUpdater::processSchedule()
{
  static const bool named = DebugUtils::setThreadName("SubscrUpdt", "SubscriptionUpdater::processSchedule");
  static_cast<void>(named);
  try
  {
    ZUNO_LOG_TRACE << "started processSchedule" << '\n';
    for (;;)
    {
      SubscriptionObjectPtr subscription;
      {
        qev::MutexLock lock(m_mutex);
        for (;;)
        {
          if (m_shuttingDown)
          {
            break;
          }
          m_wakeRequested = false;
          const Poco::UInt32 wait = queueDueLocked(Poco::Clock().raw());
          subscription = takeNextLocked();
          if (!subscription.isNull())
          {
            break;
          }
          lock.waitFor(m_wakeUp, std::chrono::milliseconds(wait),
                       [this]() QEV_NO_THREAD_SAFETY_ANALYSIS { return m_wakeRequested; });
        }
        if (m_shuttingDown)
        {
          // Every try may load: a stop does not wait for the rest of the queues.
          break;
        }
      }
      const Outcome outcome = tryOne(*subscription);
      // Asked without this lock: the subscription's lock comes first. A subscription that waits
      // for room sent nothing: its last notification is the one that places it in the line.
      const Poco::Clock::ClockVal lastSent = outcome.waitingForRoom ? subscription->getLastUpdate().raw() : 0;
      qev::MutexLock lock(m_mutex);
      settleLocked(subscription.get(), outcome, lastSent);
    }
  }
  catch (const Poco::Exception& e)
  {
    ZUNO_LOG_ERROR << "SubscriptionUpdater::" << "processSchedule" << " caught " << e.displayText() << '\n';
  }
  catch (const std::exception& e)
  {
    ZUNO_LOG_ERROR << "SubscriptionUpdater::" << "processSchedule" << " caught " << e.what() << '\n';
  }
  catch (...)
  {
    ZUNO_LOG_ERROR << "SubscriptionUpdater::" << "processSchedule" << " caught UNKNOWN exception" << '\n';
  }
  ZUNO_LOG_TRACE << "stopped processSchedule" << '\n';
  // The last touch of this object: afterwards a new scheduling may start the loop again on
  // another pooled thread, and the destructor may go on.
  qev::MutexLock lock(m_mutex);
  m_loopActive = false;
  if (!m_shuttingDown && (anyQueuedLocked() || !m_waits.empty()))
  {
    // Work left while this loop was ending on an error: started again for it at once, so that
    // it does not wait for somebody else to schedule.
    try
    {
      startLoop();
    }
    catch (const Poco::Exception& e)
    {
      ZUNO_LOG_ERROR << "SubscriptionUpdater::" << "processSchedule" << " caught " << e.displayText() << '\n';
    }
  }
  m_loopEnded.notify_all();
}

SubscriptionUpdater::Outcome SubscriptionUpdater::tryOne(SubscriptionObject& subscription)
{
  Outcome outcome;
  // What failed before this try (its retry count lasts until a load succeeds) is no failure of
  // this try: a try that found no room loaded nothing, and keeps its place in the line.
  const std::uint64_t failuresBefore = subscription.failureCount();
  const std::uint64_t roomTakenBefore = subscription.roomTakenCount();
  std::optional<std::string> failure;
  try
  {
    outcome.done = subscription.tryToSendUpdate();
  }
  catch (const Poco::Exception& e)
  {
    failure = e.displayText();
  }
  catch (const std::exception& e)
  {
    failure = e.what();
  }
  catch (...)
  {
    failure = "unknown exception";
  }
  if (failure)
  {
    ZUNO_LOG_ERROR << "SubscriptionUpdater::" << "processSchedule" << ": Caught '" << *failure
                   << "' while call of update subscription" << '\n';
    // What it was asked to serve is still to be served, after its retry wait.
    subscription.countFailedTry();
    outcome.done = false;
  }
  if (subscription.takeElementsDue() && m_elements && !followElements(subscription))
  {
    // Its elements stay due: tried again after the retry wait, whatever its try said.
    outcome.done = false;
  }
  outcome.tookRoom = subscription.roomTakenCount() != roomTakenBefore;
  if (!outcome.done)
  {
    outcome.waitingForRoom = subscription.isWaitingForRoom();
    outcome.failed = subscription.failureCount() != failuresBefore;
    outcome.urgent = subscription.isUrgent();
    outcome.idleMs = subscription.getIdleTime();
  }
  return outcome;
}

void SubscriptionUpdater::settleLocked(const SubscriptionObject* subscription, const Outcome& outcome,
                                       Poco::Clock::ClockVal lastSent)
{
  const auto found = m_registered.find(subscription);
  if (found == m_registered.end())
  {
    return;
  }
  Entry& entry = found->second;
  const Net::WebSocketProxy& connection = entry.subscription->getWebSocket();
  const SubscriptionObject* const had = inTurnLocked(connection);
  const RoomTurn turn = entry.roomTurn;
  entry.roomTurn = RoomTurn::NONE;
  const auto line = m_lines.find(connection);
  if (turn != RoomTurn::NONE && outcome.tookRoom && line != m_lines.end())
  {
    // It took room while others of its connection waited for it. Counted by what it wrote, not
    // when the turn is given: one in turn that finds no room asks again and again, and one whose
    // load fails or finds nothing new sends nothing; neither ends a run of urgent ones, nor
    // takes the turn owed to an ordinary one.
    unsigned& urgentInARow = line->second.urgentInARow;
    urgentInARow = turn == RoomTurn::URGENT ? std::min(urgentInARow + 1, URGENT_TRIES_IN_A_ROW) : 0;
  }
  if (!entry.scheduled)
  {
    entry.urgent = outcome.urgent;
  }
  if (outcome.waitingForRoom && !outcome.failed)
  {
    joinLineLocked(subscription, entry, lastSent);
  }
  else
  {
    // Served, or failing: the next of its connection waiting for room gets its turn meanwhile.
    takeOutOfLineLocked(subscription, entry);
  }
  passTurnLocked(connection, had, subscription);
  if (outcome.done || (entry.scheduled && !outcome.failed))
  {
    return;  // nothing left, or scheduled again during its try
  }
  // A try that failed keeps its retry wait, also when a mark came meanwhile: the item queued for
  // that mark is passed over, as the subscription waits.
  if (entry.inLine && !hasTurnLocked(subscription, entry, entry.lineKey))
  {
    return;  // its turn in the line schedules it
  }
  ZUNO_LOG_DEBUG << "re-schedule subscription" << '\n';
  if (outcome.idleMs == 0)
  {
    enqueueLocked(subscription, entry);
    return;
  }
  entry.scheduled = true;
  entry.waiting = true;
  entry.backingOff = outcome.failed;
  entry.dueAt = Poco::Clock().raw() +
                static_cast<Poco::Clock::ClockDiff>(nextWait(MAX_WAIT_MS, outcome.idleMs)) * 1000;
  m_waits.emplace(entry.dueAt, Item{subscription, entry.serial});
}

bool SubscriptionUpdater::hasRoomTurn(const SubscriptionObject* subscription, Poco::Clock::ClockVal lastSent)
{
  qev::MutexLock lock(m_mutex);
  const auto found = m_registered.find(subscription);
  if (found == m_registered.end())
  {
    return true;
  }
  Entry& entry = found->second;
  if (!hasTurnLocked(subscription, entry, lastSent))
  {
    return false;
  }
  const Poco::Clock::ClockVal place = entry.inLine ? entry.lineKey : lineKeyOf(entry, lastSent);
  entry.roomTurn = place == URGENT_PLACE ? RoomTurn::URGENT : RoomTurn::ORDINARY;
  return true;
}

bool SubscriptionUpdater::followElements(SubscriptionObject& subscription)
{
  // One collection that fails keeps no other subscription from its turn, and follows its
  // elements again after its retry wait.
  bool followed = false;
  try
  {
    followed = m_elements(subscription);
  }
  catch (const Poco::Exception& exception)
  {
    ZUNO_LOG_ERROR << "autosubscribe: " << Logging::clientText(subscription.getUri().toString()) << ": "
                   << exception.displayText() << '\n';
  }
  catch (const std::exception& exception)
  {
    ZUNO_LOG_ERROR << "autosubscribe: " << Logging::clientText(subscription.getUri().toString()) << ": "
                   << exception.what() << '\n';
  }
  catch (...)
  {
    ZUNO_LOG_ERROR << "autosubscribe: " << Logging::clientText(subscription.getUri().toString())
                   << ": unknown exception" << '\n';
  }
  subscription.elementsFollowed(followed);
  return followed;
}

bool SubscriptionUpdater::hasTurnLocked(const SubscriptionObject* subscription, const Entry& entry,
                                        Poco::Clock::ClockVal lastSent) const
{
  const auto line = m_lines.find(entry.subscription->getWebSocket());
  if (line == m_lines.end())
  {
    return true;
  }
  return entry.inLine ? inTurn(line->second).second == subscription
                      : goesBeforeInTurn(line->second, Place(lineKeyOf(entry, lastSent), subscription));
}

const SubscriptionUpdater::Place& SubscriptionUpdater::inTurn(const Line& line)
{
  if (line.urgentInARow >= URGENT_TRIES_IN_A_ROW)
  {
    // Every ordinary place is a time, after URGENT_PLACE.
    const auto ordinary = line.places.lower_bound(Place(URGENT_PLACE + 1, nullptr));
    if (ordinary != line.places.end())
    {
      return *ordinary;
    }
  }
  return *line.places.begin();
}

bool SubscriptionUpdater::goesBeforeInTurn(const Line& line, const Place& place)
{
  const Place& first = inTurn(line);
  const bool urgent = place.first == URGENT_PLACE;
  if (line.urgentInARow >= URGENT_TRIES_IN_A_ROW && urgent != (first.first == URGENT_PLACE))
  {
    // An ordinary one's turn is owed: it goes before the urgent ones.
    return !urgent;
  }
  return place < first;
}

const SubscriptionObject* SubscriptionUpdater::inTurnLocked(const Net::WebSocketProxy& connection) const
{
  const auto line = m_lines.find(connection);
  return line == m_lines.end() ? nullptr : inTurn(line->second).second;
}

void SubscriptionUpdater::joinLineLocked(const SubscriptionObject* subscription, Entry& entry,
                                         Poco::Clock::ClockVal lastSent)
{
  if (!entry.inLine)
  {
    ZUNO_LOG_TRACE << "subscription waits for room in its connection's line" << '\n';
    entry.lineKey = lineKeyOf(entry, lastSent);
    m_lines[entry.subscription->getWebSocket()].places.emplace(entry.lineKey, subscription);
    entry.inLine = true;
  }
}

void SubscriptionUpdater::takeOutOfLineLocked(const SubscriptionObject* subscription, Entry& entry)
{
  if (!entry.inLine)
  {
    return;
  }
  entry.inLine = false;
  const auto line = m_lines.find(entry.subscription->getWebSocket());
  if (line == m_lines.end())
  {
    return;
  }
  line->second.places.erase(Place(entry.lineKey, subscription));
  if (line->second.places.empty())
  {
    // Its count goes with it: a line begins with no turn owed.
    m_lines.erase(line);
  }
}

void SubscriptionUpdater::leaveLineLocked(const SubscriptionObject* subscription, Entry& entry)
{
  const Net::WebSocketProxy& connection = entry.subscription->getWebSocket();
  const SubscriptionObject* const had = inTurnLocked(connection);
  takeOutOfLineLocked(subscription, entry);
  passTurnLocked(connection, had, nullptr);
}

void SubscriptionUpdater::passTurnLocked(const Net::WebSocketProxy& connection, const SubscriptionObject* had,
                                         const SubscriptionObject* settling)
{
  const SubscriptionObject* const next = inTurnLocked(connection);
  if (next == nullptr || next == had || next == settling)
  {
    return;
  }
  // Its turn; in the line, it keeps its urgency.
  addToSchedule(next, false);
  m_wakeRequested = true;
  m_wakeUp.notify_all();
}

}  // namespace Service
}  // namespace Zuno
