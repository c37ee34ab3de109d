#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include "Websocket/WebSocketProxy.h"

#include <Poco/Runnable.h>
#include <Poco/Types.h>

#include "SubscriptionHandling/SubscriptionObject.h"
#include "ThreadSafety/Mutex.h"

namespace Zuno {
namespace Service {

/// The background scheduler of the subscription updates of one subscription manager. A
/// subscription with a change marked (on change) or a period to come (periodic) asks to be
/// scheduled; the updater's one thread tries the scheduled subscriptions, one try at a time, and
/// does every load of a mark, so the marks of many subscriptions reach the service's data thread
/// one load at a time.
///
/// Turns by connection: the scheduled subscriptions wait in their connection's queue, and the
/// connections with any take turns, one try each (round-robin). A connection with one mark thus
/// waits for at most one try of each other busy connection, however many marks those have; a
/// connection that gets a mark during a round joins the round at its end instead of waiting for
/// the next one. A subscription that cannot send yet waits for its idle time (getIdleTime, never
/// longer than MAX_WAIT_MS) and then joins its connection's queue again; scheduled meanwhile, it
/// joins at once, unless its last try failed (then it keeps its retry wait). The thread sleeps
/// while no connection has a turn to take, until the earliest of those waits ends.
///
/// Urgent first: a subscription whose mark the application wrote (SubscriptionObject::isUrgent)
/// is queued in a lane of its own, with queues and a round of the same kind, and its tries come
/// before those of the other: what the application decided reaches a display after at most the
/// try in hand, one urgent try of each other connection and one ordinary try for every
/// URGENT_TRIES_IN_A_ROW of those, however many marks the clients' own writes made. Not for
/// ever: after URGENT_TRIES_IN_A_ROW urgent tries in a row an ordinary one waiting is tried, so
/// that however fast the application writes, a client's own write is served after at most that
/// many urgent tries for each ordinary try ahead of it (one of each other connection with an
/// ordinary mark). In its connection's line (below) an urgent one comes first too, with the same
/// bound: after URGENT_TRIES_IN_A_ROW urgent ones in a row took room there, an ordinary one
/// waiting goes next.
///
/// A failed try changes nothing for the others: whatever a try throws is caught and logged, the
/// subscription keeps its mark and is tried again after its retry wait (however often it is
/// marked meanwhile), and it gives its place in its connection's line (below) to the next. A try
/// fails when it counts a failure of its own (SubscriptionObject::failureCount); one that loaded
/// nothing (no room) is no failure, whatever failed before it.
///
/// Room in turn: a subscription whose notification finds no room in its connection's send
/// queue waits in that connection's line, and of a line only the one in turn is tried (every
/// ROOM_RETRY_MS, as it asks); the others of its connection that would write meanwhile join the
/// line instead of being tried, and are not scheduled again before their turn comes. The line
/// puts the urgent ones first, then the others by the time of each one's last notification, the
/// oldest first: a subscription that was sent nothing for longest gets room first, so that one
/// that changes seldom (a large page) is not kept waiting by a stream of others that change
/// often (small ones, marked again as soon as they are served), and none waits longer than a
/// round of the others. The first is in turn, unless urgent ones of the connection took room
/// URGENT_TRIES_IN_A_ROW times in a row while its line was there: then the first ordinary one
/// waiting is, and the urgent ones wait behind it until it has taken room, so that an update a
/// client's write marked gets room while the application writes without a pause. A try took
/// room when hasRoomTurn gave it the turn and it wrote a notification there
/// (SubscriptionObject::roomTakenCount). One in turn that finds no room (it asks again and
/// again), whose load fails or that finds nothing new to send takes none: it leaves the count
/// as it was, and with it the turn owed to an ordinary one, which the next ordinary one waiting
/// gets when that one leaves the line. A line entry is a place (that time,
/// or the urgent ones' place before all times) and a pointer; it goes with its subscription's
/// turn, its removal from the updater, or clear. The count of urgent turns is the line's and
/// goes with it when it empties; an ordinary one that takes room sets it back to none.
///
/// A collection subscription whose elements are due (SubscriptionObject::markElementsDue) is
/// handed to the elements handler after its try, on the updater's thread with no lock held, so
/// that what autosubscribe loads for a change takes its turn like the change's own loads. One
/// whose element list could not be loaded keeps its elements due and is tried again after its
/// retry wait, as a mark whose data could not be loaded.
///
/// What it holds: per registered subscription its entry; per scheduled or waiting one a queue
/// or wait item of a pointer and a number (an item whose subscription went, or whose number is
/// not its entry's, is passed over when reached; waits are at most MAX_WAIT_MS long, so such
/// items are gone within that; a mark made urgent while queued has a second item, and the first
/// taken serves it); per connection with a mark a queue and a place in the round of its lane;
/// per connection with a line its entries and its count.
///
/// Threads: add, remove and clear on the threads that subscribe and unsubscribe; schedule on
/// any thread on which a subscription queues itself (with that subscription's lock held);
/// processSchedule on the updater's thread, which calls subscriptions with no lock of its own
/// held; hasRoomTurn on the updater's thread, in a subscription's try (with its lock held).
/// m_mutex guards the registered subscriptions, the queues, the round, the waits, the lines and
/// the shutdown flag; it is taken after a subscription's lock and nothing is called
/// under it; the thread sleeps and is woken on it (m_wakeUp), and the destructor waits on it for
/// the thread's loop to end (m_loopEnded), after which the thread touches nothing of this object.
/// m_membershipMutex keeps each add, remove and clear together with its setScheduler calls, so
/// that a subscription's scheduler always matches its registration; it is taken before a
/// subscription's lock.
class SubscriptionUpdater : private Poco::Runnable
{
public:
  /// Longest sleep of the updater's thread.
  static const Poco::UInt32 MAX_WAIT_MS;
  /// Urgent tries in a row after which an ordinary one waiting goes first.
  static const unsigned URGENT_TRIES_IN_A_ROW;

  /// Follows the elements of a collection subscription made with "autosubscribe": false when
  /// their list could not be loaded (and nothing was changed).
  using ElementsHandler = std::function<bool(const SubscriptionObject&)>;

  /// No thread is started. elements: what follows a collection's elements (none: nothing).
  explicit SubscriptionUpdater(ElementsHandler elements = ElementsHandler());
  /// Stops the thread and waits for its current pass to end; the subscriptions are expected to
  /// be detached (clear). Not to be run on a thread that a subscription's data source waits for
  /// (the service's data thread), since the pass may be loading data there.
  ~SubscriptionUpdater() override;

  SubscriptionUpdater(const SubscriptionUpdater&) = delete;
  SubscriptionUpdater& operator=(const SubscriptionUpdater&) = delete;

  /// Registers the subscription and attaches it (a periodic one schedules itself then); false,
  /// and nothing registered, for null, once closed or while shutting down.
  bool add(SubscriptionObjectPtr subscription) QEV_EXCLUDES(m_membershipMutex, m_mutex);
  /// Unregisters and detaches it; what it left in the schedule is dropped at its turn, and its
  /// place in its connection's line goes at once. Poco::NullPointerException for null.
  void remove(SubscriptionObjectPtr subscription) QEV_EXCLUDES(m_membershipMutex, m_mutex);
  /// Unregisters and detaches every subscription.
  void clear() QEV_EXCLUDES(m_membershipMutex, m_mutex);
  /// clear, and registers nothing from now on: what its owner still adds while it stops (its
  /// thread may be subscribing the elements of a collection) is refused, so that nothing holds
  /// the updater once it is gone.
  void close() QEV_EXCLUDES(m_membershipMutex, m_mutex);
  /// Queues a registered subscription (each at most once; one waiting behind another in its
  /// connection's line is queued when its turn comes), in the urgent lane when urgent, and wakes
  /// the thread, starting it when it does not run; the pool's exception when it has no thread to
  /// give. Whether the updater holds the subscription now: false when it is not registered or
  /// the updater shuts down.
  bool schedule(const SubscriptionObject* subscription, bool urgent = false) QEV_EXCLUDES(m_mutex);

  /// The next sleep: the current one, or the idle time asked for when that is not longer.
  static Poco::UInt32 nextWait(Poco::UInt32 wait, Poco::UInt32 idleTime);

  /// Whether the registered subscription, last sent at lastSent, may take room in its
  /// connection's send queue now: no other of its connection waits for room before it (true for
  /// one that is not registered). Asked by the subscription, with its lock held, before it loads
  /// for a notification, on the updater's thread in its try; one told no waits for room, and its
  /// try puts it in the line. A try told yes that writes a notification there took the room, and
  /// counts as its connection's turn of its kind (urgent or not).
  bool hasRoomTurn(const SubscriptionObject* subscription, Poco::Clock::ClockVal lastSent) QEV_EXCLUDES(m_mutex);

private:
  using Serial = std::uint64_t;
  enum class RoomTurn : std::uint8_t
  {
    NONE,
    URGENT,
    ORDINARY
  };
  struct Entry
  {
    SubscriptionObjectPtr subscription;
    /// Tells this registration's items from those of an earlier one at the same address.
    Serial serial = 0;
    /// Queued at its connection, or waiting (waiting), and not yet taken for its try.
    bool scheduled = false;
    /// Waiting until dueAt before it joins its connection's queue again.
    bool waiting = false;
    /// Its last try failed: a scheduling does not cut its wait short.
    bool backingOff = false;
    Poco::Clock::ClockVal dueAt = 0;
    /// In its connection's line, and its place there (lineKeyOf).
    bool inLine = false;
    Poco::Clock::ClockVal lineKey = 0;
    /// Its mark is urgent: queued in the urgent lane, and first in its connection's line.
    bool urgent = false;
    /// The room turn hasRoomTurn gave it in the try in hand: none, or the kind it is counted as
    /// when the try takes room.
    RoomTurn roomTurn = RoomTurn::NONE;
  };
  /// A scheduled subscription in a queue or a wait, as its entry was when it was put there.
  struct Item
  {
    const SubscriptionObject* subscription;
    Serial serial;
  };
  using Registered = std::map<const SubscriptionObject*, Entry>;
  /// The scheduled subscriptions of each connection that has any, and the order in which the
  /// connections take their turns; a connection is in the one exactly when it is in the other.
  using Queues = std::map<Net::WebSocketProxy, std::deque<Item>>;
  using Round = std::deque<Net::WebSocketProxy>;
  struct Lane
  {
    Queues queues;
    Round round;
  };
  enum LaneIndex
  {
    URGENT_LANE,
    ORDINARY_LANE,
    LANE_COUNT
  };
  /// Subscriptions that cannot send yet, by the time they may be tried again.
  using Waits = std::multimap<Poco::Clock::ClockVal, Item>;
  /// A subscription's place in its connection's line (lineKeyOf) and the subscription.
  using Place = std::pair<Poco::Clock::ClockVal, const SubscriptionObject*>;
  /// The line of a connection with subscriptions waiting for room in its send queue.
  struct Line
  {
    /// The waiting ones by place: the urgent ones, then the one sent nothing for longest first.
    std::set<Place> places;
    /// Room turns that urgent ones of the connection took in a row since an ordinary one took
    /// one, at most URGENT_TRIES_IN_A_ROW.
    unsigned urgentInARow = 0;
  };
  using Lines = std::map<Net::WebSocketProxy, Line>;
  /// The place of every urgent one: before any time of a last notification (0: none yet).
  static constexpr Poco::Clock::ClockVal URGENT_PLACE = std::numeric_limits<Poco::Clock::ClockVal>::min();

  /// What a try left behind.
  struct Outcome
  {
    bool done = true;
    bool waitingForRoom = false;
    /// Its load failed or it threw: it gives way in its line and keeps its retry wait.
    bool failed = false;
    /// It wrote a notification where its connection's send queue had room.
    bool tookRoom = false;
    /// What it still has to serve is urgent.
    bool urgent = false;
    Poco::UInt32 idleMs = 0;
  };

  /// schedule's work; whether the updater holds the subscription.
  bool addToSchedule(const SubscriptionObject* subscription, bool urgent) QEV_REQUIRES(m_mutex);
  /// Puts the registered subscription at the end of its connection's queue in the lane of its
  /// urgency, the connection at the end of that lane's round when it had no turn to take there.
  void enqueueLocked(const SubscriptionObject* subscription, Entry& entry) QEV_REQUIRES(m_mutex);
  /// The next subscription in turn, the urgent lane first unless URGENT_TRIES_IN_A_ROW of it came
  /// in a row (its connection moves to the end of the lane's round), with its entry no longer
  /// scheduled; null when no connection has one.
  SubscriptionObjectPtr takeNextLocked() QEV_REQUIRES(m_mutex);
  /// Whether a connection has a subscription queued in either lane.
  bool anyQueuedLocked() const QEV_REQUIRES(m_mutex);
  /// Queues the waiting subscriptions whose time has come; returns the milliseconds until the
  /// next one's (MAX_WAIT_MS when none waits).
  Poco::UInt32 queueDueLocked(Poco::Clock::ClockVal now) QEV_REQUIRES(m_mutex);
  /// Gives the loop a thread of Poco's default pool; the pool's exception when it has none.
  void startLoop() QEV_REQUIRES(m_mutex);
  /// The pooled thread's entry.
  void run() override { processSchedule(); }
  /// The body of the updater's thread.
  void processSchedule() QEV_EXCLUDES(m_mutex);
  /// One try of the subscription, its elements followed after it; catches what they throw.
  Outcome tryOne(SubscriptionObject& subscription) QEV_EXCLUDES(m_mutex);
  /// Puts the tried subscription where its outcome says: its line, a wait, or nowhere.
  void settleLocked(const SubscriptionObject* subscription, const Outcome& outcome, Poco::Clock::ClockVal lastSent)
    QEV_REQUIRES(m_mutex);
  /// Runs the elements handler for the collection, logging what it throws, and tells the
  /// collection how it went (SubscriptionObject::elementsFollowed): false when the elements are
  /// to be followed again after the retry wait (their list could not be loaded, or the handler
  /// threw).
  bool followElements(SubscriptionObject& subscription) QEV_EXCLUDES(m_mutex);
  /// Whether the subscription, last sent at lastSent, may be tried now: its connection has no
  /// line, or it is (or would be, outside the line) the one in turn there.
  bool hasTurnLocked(const SubscriptionObject* subscription, const Entry& entry, Poco::Clock::ClockVal lastSent) const
    QEV_REQUIRES(m_mutex);
  /// The place in turn in the line (not empty): its first, unless its urgent ones took
  /// URGENT_TRIES_IN_A_ROW turns in a row and an ordinary one waits; then the first of those.
  static const Place& inTurn(const Line& line);
  /// Whether place goes before the one in turn in the line (in which it is not).
  static bool goesBeforeInTurn(const Line& line, const Place& place);
  /// The one in turn in the connection's line; null when it has none.
  const SubscriptionObject* inTurnLocked(const Net::WebSocketProxy& connection) const QEV_REQUIRES(m_mutex);
  /// Puts it in its connection's line at its place by lastSent, unless it is in it.
  void joinLineLocked(const SubscriptionObject* subscription, Entry& entry, Poco::Clock::ClockVal lastSent)
    QEV_REQUIRES(m_mutex);
  /// Its place in its connection's line: an urgent one before all others, the others by the time
  /// of their last notification (lastSent), the oldest first.
  static Poco::Clock::ClockVal lineKeyOf(const Entry& entry, Poco::Clock::ClockVal lastSent)
  {
    return entry.urgent ? URGENT_PLACE : lastSent;
  }
  /// Takes it out of its connection's line, and the line out when it is empty.
  void takeOutOfLineLocked(const SubscriptionObject* subscription, Entry& entry) QEV_REQUIRES(m_mutex);
  /// takeOutOfLineLocked, then passTurnLocked.
  void leaveLineLocked(const SubscriptionObject* subscription, Entry& entry) QEV_REQUIRES(m_mutex);
  /// Schedules the one in turn in the connection's line, and wakes the thread, when that is
  /// neither had (the one in turn before) nor settling (which its try's settling places itself).
  void passTurnLocked(const Net::WebSocketProxy& connection, const SubscriptionObject* had,
                      const SubscriptionObject* settling) QEV_REQUIRES(m_mutex);
  /// The entry of an item that is still current: registered, with the item's number.
  Entry* currentLocked(const Item& item) QEV_REQUIRES(m_mutex);

  const ElementsHandler m_elements;
  qev::Mutex m_membershipMutex;
  mutable qev::Mutex m_mutex;
  std::condition_variable m_wakeUp;
  std::condition_variable m_loopEnded;
  Registered m_registered QEV_GUARDED_BY(m_mutex);
  Serial m_lastSerial QEV_GUARDED_BY(m_mutex) = 0;
  Lane m_lanes[LANE_COUNT] QEV_GUARDED_BY(m_mutex);
  /// Urgent tries since the last ordinary one.
  unsigned m_urgentInARow QEV_GUARDED_BY(m_mutex) = 0;
  Waits m_waits QEV_GUARDED_BY(m_mutex);
  Lines m_lines QEV_GUARDED_BY(m_mutex);
  /// Set by every scheduling and by the destructor; the thread resets it before it looks for work.
  bool m_wakeRequested QEV_GUARDED_BY(m_mutex) = false;
  /// The destructor has begun: nothing is added or scheduled any more, and the loop ends.
  bool m_shuttingDown QEV_GUARDED_BY(m_mutex) = false;
  /// close was called: nothing is added any more.
  bool m_closed QEV_GUARDED_BY(m_mutex) = false;
  /// A pooled thread runs the loop (or is being given it); cleared by the loop as it ends.
  bool m_loopActive QEV_GUARDED_BY(m_mutex) = false;
};

}  // namespace Service
}  // namespace Zuno
