#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <Poco/Clock.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/SharedPtr.h>
#include <Poco/Types.h>

#include "SubscriptionHandling/ChangeOrigin.h"
#include "SubscriptionHandling/SharedNotification.h"
#include "SubscriptionHandling/SubscriptionRequest.h"
#include "ThreadSafety/Mutex.h"
#include "Websocket/WebSocketProxy.h"

namespace Zuno {
namespace Command {
class WebSocketResponseObject;
}

namespace Service {

class ISubscriptionDataSource;
class SharedLoads;
class SubscriptionObject;
class SubscriptionUpdater;

/// How the manager, the tree, the updater and change handling hold a subscription.
using SubscriptionObjectPtr = Poco::SharedPtr<SubscriptionObject>;

/// One WebSocket client's subscription to one URL (the "event" of its subscribe request) with
/// that URL's query criteria. It remembers the client's connection and when it sent last,
/// loads fresh answers from its data source, decides whether new data differs from what the
/// client has, and writes notifications to the client. The notification policy (on change or
/// periodic) is the derived class's; neither keeps an answer between two notifications, only a
/// fingerprint of what it sent.
///
/// A change marks, the updater loads: a reported change only marks the subscription
/// (subscribedDataChanged, which loads nothing) and queues it at its updater, whose one thread
/// serves the marks one after the other: it loads the newest data (through the data source, so
/// on the service's data thread one load at a time, in turn with the other clients' requests),
/// compares and writes. A change seen by many subscriptions thus costs each other client a wait
/// of about one load, not of all of them. An answer is loaded once for a group of subscriptions
/// with the same path and query: the first of the group to load keeps it among the shared loads
/// (SharedLoads) until the next change, and the others of the group take it from there.
///
/// Room: a notification of a change or a period is written only while its connection's send
/// queue has room for it (WebSocketProxy::writeIfRoom); one that finds none is dropped, and the
/// subscription keeps only the mark and the size of the text that did not fit. It asks the queue
/// for room for that size before it loads again (every ROOM_RETRY_MS), and then loads the newest
/// data, so that what is sent is never older than what a GET answers when it is loaded. The
/// updater gives a connection's waiting subscriptions their turns, the one sent nothing for
/// longest first (SubscriptionUpdater). The initial update is a reply and is always queued.
///
/// Newest data wins: every reported change is counted before anything is loaded for it, and
/// each load carries the count it began at.
///
/// What one subscription holds, whatever its answers weigh: the object with its request,
/// criteria and addresses, its fingerprint, its mark and the size it waits room for, its place in
/// the tree, at the updater (and in its connection's line there) and among the shared loads:
/// about BASE_BYTES with an element's event of 60 bytes (glibc's heap, Release build;
/// SubscriptionManagerMemoryTest records it), plus a few bytes for each further byte of its
/// event (about 25 for each byte of a long field list). What a connection costs is then its
/// send queue's bound plus that per subscription; the answer in hand while the updater serves a
/// mark, and the one the shared loads keep until the next change, are the manager's, one each.
///
/// Threads: the thread that subscribes (construction, initialUpdate, and elementsFollowed when
/// the first run of autosubscribe could not load the list), the threads that report changes
/// (subscribedDataChanged, markElementsDue), the updater's thread (tryToSendUpdate, getIdleTime,
/// canSendNow, isWaitingForRoom, isRetryingLoad, countFailedTry, roomTakenCount,
/// takeElementsDue, elementsFollowed) and the threads that attach or detach it at an updater (setScheduler).
/// m_mutex guards the members it names; the request part, the connection handle
/// and the paging kind do not change after construction and are read without it. The data
/// source is never called with m_mutex held, because it may wait for the service's data
/// thread. Lock order: m_mutex, then the updater's lock (schedule), the surveillance's lock
/// (on-change subscriptions), a shared answer's lock (its fingerprint and text) or the
/// connection manager's queue lock (a write, or a look at the queue's room); writing to the
/// WebSocket only queues the text at the connection manager, and it is done with m_mutex held,
/// so that end() orders every write of the subscription before or after itself.
///
/// Ending: the manager ends a subscription it takes out (end()) before it acknowledges the
/// removal. From then on nothing is written for it any more: no notification (also not one that
/// was loaded on another thread meanwhile or due by period) and no reply (writeUnlessEnded), so
/// the acknowledgement is the last the client gets of it. An ended subscription that is
/// detached from its updater is no fault: it is not scheduled, with a debug line.
class SubscriptionObject : public SubscriptionRequest
{
public:
  /// Least wait of the updater while a subscription has nothing to send (not yet initialised,
  /// or its data could not be loaded); a periodic subscription with a shorter interval waits
  /// its interval.
  static constexpr Poco::UInt32 RETRY_WITHOUT_DATA_MS = 10;
  /// Least wait of the updater while a notification waits for room in the send queue.
  static constexpr Poco::UInt32 ROOM_RETRY_MS = 20;
  /// Longest wait before data that could not be loaded is loaded again.
  static constexpr Poco::UInt32 LOAD_RETRY_MAX_MS = 1000;
  /// The heap one subscription holds beside its answers (see above); what the manager counts a
  /// released one with, beside its event.
  static constexpr std::size_t BASE_BYTES = 2048;

  /// The paging kind: how the subscribed URL asks for paging, and so when a loaded notification
  /// keeps its "paging" block.
  enum PagingKind : std::int32_t
  {
    PAGING_NONE = 0,          ///< no paging, or a limit of 0: the block stays
    PAGING_OFFSET_LIMIT = 1,  ///< offset and limit: the block always goes
    PAGING_OFFSET = 2,        ///< an offset only: the block stays while it has "next"
    PAGING_LIMIT = 3          ///< a limit only: the block goes when "totalPages" is 1
  };

  /// A periodic subscription for a request with a non-zero "interval", an on-change one
  /// otherwise, with its data source set before anybody else can reach it. Throws what the
  /// constructor throws.
  static SubscriptionObjectPtr Create(const Net::WebSocketProxy& connection,
                                      const Command::WebSocketRequestObject& request,
                                      ISubscriptionDataSource* dataSource, SharedLoads* sharedLoads = nullptr);

  ~SubscriptionObject() override;

  SubscriptionObject(const SubscriptionObject&) = delete;
  SubscriptionObject& operator=(const SubscriptionObject&) = delete;

  /// A change of the subscribed data: marks it for the updater, loads nothing. Called without
  /// any lock of this subscription held. A change the application wrote makes the mark urgent
  /// until it is served: the updater serves it ahead of the others, and its load goes ahead of the
  /// clients' work (isUrgent).
  virtual void subscribedDataChanged(ChangeOrigin origin) = 0;
  /// Serves what is marked or due, on the updater's thread: true when nothing is left for now,
  /// false to be tried again after getIdleTime.
  virtual bool tryToSendUpdate() = 0;

  /// Asks for the elements of this collection subscription (made with "autosubscribe") to be
  /// followed after its next turn at the updater, on the updater's thread; the change's
  /// subscribedDataChanged, which comes next, queues it there. Nothing once it has ended.
  void markElementsDue() QEV_EXCLUDES(m_mutex);
  /// Takes that request: whether it was made since the last take.
  bool takeElementsDue() QEV_EXCLUDES(m_mutex);
  /// Ends a run that followed its elements (after takeElementsDue): when their list could not be
  /// loaded, nothing the client has was changed, the elements stay due and the run counts as a
  /// failed load, so that the updater follows them again after the retry wait (getIdleTime); a
  /// list that was loaded ends the count of failed loads, unless its data's last load failed (its
  /// retry wait stands). Nothing is due once it has ended.
  void elementsFollowed(bool listLoaded) QEV_EXCLUDES(m_mutex);

  /// Milliseconds the updater may wait before it tries this subscription again.
  Poco::UInt32 getIdleTime() const QEV_EXCLUDES(m_mutex);
  /// Whether the subscription may send now.
  bool canSendNow() const QEV_EXCLUDES(m_mutex);
  /// Whether a notification of its waits for room in its connection's send queue (the updater
  /// keeps its turn for it).
  bool isWaitingForRoom() const QEV_EXCLUDES(m_mutex);
  /// Whether its last load failed, or its last try threw (countFailedTry): it is retried after
  /// its retry wait.
  bool isRetryingLoad() const QEV_EXCLUDES(m_mutex);
  /// The failures counted so far, of its data, its element list or a try that threw; never
  /// reset, so that the updater tells by it whether the try in hand failed.
  std::uint64_t failureCount() const QEV_EXCLUDES(m_mutex);
  /// Counts a try that threw like a load that failed, so that the retry waits grow alike.
  void countFailedTry() QEV_EXCLUDES(m_mutex);
  /// The notifications written so far where their connection's send queue had room for them
  /// (Delivery::IF_ROOM); never reset, so that the updater tells by it whether the try in hand
  /// took room (one that found nothing new, or no room, wrote none).
  std::uint64_t roomTakenCount() const QEV_EXCLUDES(m_mutex);
  /// Whether what it has to serve includes a change the application wrote.
  bool isUrgent() const QEV_EXCLUDES(m_mutex);

  bool isInitialized() const QEV_EXCLUDES(m_mutex);
  Poco::Clock getLastUpdate() const QEV_EXCLUDES(m_mutex);
  PagingKind getPagingKind() const { return m_pagingKind; }
  const Net::WebSocketProxy& getWebSocket() const { return m_websocket; }

  /// Not owned; may be null (nothing can be loaded then).
  void setDataSource(ISubscriptionDataSource* dataSource) QEV_EXCLUDES(m_mutex);
  ISubscriptionDataSource* getDataSource() const QEV_EXCLUDES(m_mutex);

  /// A new notification from the data source for the subscribed URL, its paging block trimmed;
  /// empty when there is no data source or it cannot deliver.
  NotificationPtr loadNotificationData() const QEV_EXCLUDES(m_mutex);
  /// loadNotificationData as an answer to share; empty when nothing could be loaded.
  SharedNotificationPtr loadSharedNotification() const QEV_EXCLUDES(m_mutex);
  /// The group's answer through the shared loads when the subscription has them (loaded since
  /// the last change by another subscription of its group, or by this one for the others), a
  /// load of its own otherwise; empty when nothing could be loaded.
  SharedNotificationPtr loadForGroup() const QEV_EXCLUDES(m_mutex);
  /// Writes the answer with this subscription's event to the client and records it as sent;
  /// false (and nothing changes) for an empty pointer or an ended subscription. A failed write
  /// counts as sent.
  bool send(const SharedNotificationPtr& notification) QEV_EXCLUDES(m_mutex);
  /// The first notification after subscribing; once only, and not for an ended subscription.
  /// Loads without the lock, through the shared loads when it has them.
  void initialUpdate() QEV_EXCLUDES(m_mutex);

  /// Ends the subscription, which its manager has taken out (unsubscribed, taken back by
  /// autosubscribe, or its connection gone): nothing is written to its client afterwards.
  /// Returns once a write under way has been queued, so that what the caller writes next (the
  /// acknowledgement of the removal) follows everything the subscription wrote.
  void end() QEV_EXCLUDES(m_mutex);
  /// Writes a reply that belongs to the subscription (the acknowledgement of its subscribe, an
  /// error of what autosubscribe does on its behalf) unless it has ended; false when it has.
  bool writeUnlessEnded(const std::string& text) const QEV_EXCLUDES(m_mutex);
  /// Removes the "paging" block where the paging kind says so.
  void checkPagingObject(NotificationPtr& notification) const QEV_EXCLUDES(m_mutex);

  /// Attaches the subscription to an updater (null detaches it), then lets the derived class
  /// react (a periodic subscription schedules itself).
  void setScheduler(SubscriptionUpdater* scheduler) QEV_EXCLUDES(m_mutex);
  /// Queues the subscription at its updater (urgent: ahead of the others, as isUrgent tells); a
  /// warning without one, unless it has ended.
  void schedule() const QEV_EXCLUDES(m_mutex);

  /// The equality rule of one object's notifications: firstLevelCompare of the data. Pages
  /// (notifications with a "paging" block) are equal exactly when both are pages of the same
  /// content (pageText), whichever the rule.
  static bool isEqualData(const NotificationPtr& last, const NotificationPtr& next);
  /// The equality rule of lists: the same items by "id" in the same order (pages as above). An
  /// item that is no object, or a null "id", raises the JSON library's conversion error.
  static bool isEqualDataList(const NotificationPtr& last, const NotificationPtr& next);
  /// What a page is compared by: the text of its "paging" block, then of its whole "data". A
  /// client of a page gets its items' member changes as well, and the same page loaded again
  /// for a change elsewhere is no change.
  static std::string pageText(const Command::WebSocketResponseObject& notification);

  /// The members by which nested objects are compared (and fingerprinted), in this order.
  static constexpr const char* IDENTITY_MEMBERS[] = {"id", "name", "uri"};

  /// Structural equality: at depth 0 every member, below only IDENTITY_MEMBERS of nested
  /// objects; arrays position by position.
  static bool firstLevelCompare(const Poco::JSON::Object& a, const Poco::JSON::Object& b, std::uint8_t depth);
  static bool firstLevelCompare(const Poco::JSON::Array& a, const Poco::JSON::Array& b, std::uint8_t depth);
  static bool firstLevelCompare(const Poco::JSON::Object::Ptr& a, const Poco::JSON::Object::Ptr& b, std::uint8_t depth);
  static bool firstLevelCompare(const Poco::JSON::Array::Ptr& a, const Poco::JSON::Array::Ptr& b, std::uint8_t depth);

protected:
  /// Throws Poco::NullPointerException for a handle without a socket and
  /// Poco::AssertionViolationException for a request without its JSON object.
  SubscriptionObject(const Net::WebSocketProxy& connection, const Command::WebSocketRequestObject& request);

  /// How a notification goes to the connection: queued whatever waits there (a reply), or only
  /// while the send queue has room for it (a change or a period, which the subscription keeps).
  enum class Delivery
  {
    ALWAYS,
    IF_ROOM
  };

  /// Writes the answer, stamped with the time it is written (an answer is shared, and may have
  /// been loaded a while before), and records it (sentLocked). False when nothing was written:
  /// the subscription has ended, the answer is empty, or (IF_ROOM) the queue has no room; it
  /// then waits for room for that text's size (isWaitingForRoom), and getIdleTime is at least
  /// ROOM_RETRY_MS until a write goes through.
  bool sendLocked(const SharedNotificationPtr& notification, Delivery delivery = Delivery::ALWAYS)
    QEV_REQUIRES(m_mutex);
  /// Queues the text for the client; false when IF_ROOM found no room (nothing queued).
  bool writeLocked(const std::string& text, Delivery delivery = Delivery::ALWAYS) const QEV_REQUIRES(m_mutex);
  /// Whether it is the subscription's turn at its connection (SubscriptionUpdater::hasRoomTurn)
  /// and the connection's send queue has room for what it waits to write (the size of the text
  /// that found no room last; anything at all when none did), asked before it loads for a
  /// notification. Otherwise it waits on (isWaitingForRoom) and loads nothing.
  bool hasRoomLocked() QEV_REQUIRES(m_mutex);
  /// Stops waiting for room: what it waited to write is no longer to be written.
  void stopWaitingForRoomLocked() QEV_REQUIRES(m_mutex) { m_waitingForRoom = 0; }
  /// Counts a load that failed (empty), or ends the count with one that succeeded.
  void countLoadLocked(const SharedNotificationPtr& loaded) QEV_REQUIRES(m_mutex);
  /// Loads that failed one after the other (of its data, or of its element list).
  Poco::UInt32 failedLoadsLocked() const QEV_REQUIRES(m_mutex) { return m_failedLoads; }
  /// The least wait before data that could not be loaded is loaded again: RETRY_WITHOUT_DATA_MS,
  /// doubled with every further failure, at most LOAD_RETRY_MAX_MS.
  Poco::UInt32 loadRetryWaitLocked() const QEV_REQUIRES(m_mutex);
  /// What the derived class keeps of an answer written to the client.
  virtual void sentLocked(const SharedNotificationPtr& notification) QEV_REQUIRES(m_mutex) = 0;
  /// Whether markElementsDue asked for its elements to be followed and the updater has not yet
  /// taken that.
  bool elementsDueLocked() const QEV_REQUIRES(m_mutex) { return m_elementsDue; }
  /// Counts a reported change; returns its number, the stamp data loaded for it carries.
  std::uint64_t countChangeLocked() QEV_REQUIRES(m_mutex) { return ++m_changeCount; }
  std::uint64_t changeCountLocked() const QEV_REQUIRES(m_mutex) { return m_changeCount; }
  /// Whether an updater holds it now (queued, waiting, or in its connection's line) and so will
  /// try it.
  bool scheduleLocked() const QEV_REQUIRES(m_mutex);
  /// Microseconds since the last send.
  Poco::Clock::ClockDiff elapsedSinceLastUpdateLocked() const QEV_REQUIRES(m_mutex);
  /// Whole milliseconds (truncated) until span has passed since the last send; 0 when it has.
  Poco::UInt32 remainingMsLocked(Poco::Clock::ClockDiff span) const QEV_REQUIRES(m_mutex);
  /// Whole milliseconds (truncated) of a span that is not negative, at most what 32 bits hold.
  static Poco::UInt32 saturatedMs(Poco::Clock::ClockDiff microseconds);

  virtual Poco::UInt32 getIdleTimeLocked() const QEV_REQUIRES(m_mutex) = 0;
  virtual bool canSendNowLocked() const QEV_REQUIRES(m_mutex) = 0;
  /// Runs under the lock when an updater attaches or detaches the subscription.
  virtual void handleNewScheduler() const QEV_REQUIRES(m_mutex) = 0;

  mutable qev::Mutex m_mutex;
  bool m_initialised QEV_GUARDED_BY(m_mutex) = false;
  /// A change the application wrote is among what it has to serve; the derived class sets it
  /// with the mark and clears it when the mark is served.
  bool m_urgent QEV_GUARDED_BY(m_mutex) = false;
  /// Set by end(), never cleared.
  bool m_ended QEV_GUARDED_BY(m_mutex) = false;

private:
  const Net::WebSocketProxy m_websocket;
  const PagingKind m_pagingKind;
  ISubscriptionDataSource* m_dataSource QEV_GUARDED_BY(m_mutex) = nullptr;
  /// Where the initial update finds its group's answer; not owned, may be null.
  SharedLoads* m_sharedLoads QEV_GUARDED_BY(m_mutex) = nullptr;
  SubscriptionUpdater* m_scheduler QEV_GUARDED_BY(m_mutex) = nullptr;
  Poco::Clock m_lastUpdate QEV_GUARDED_BY(m_mutex);
  /// Changes reported so far.
  std::uint64_t m_changeCount QEV_GUARDED_BY(m_mutex) = 0;
  /// The payload bytes it waits room for in the send queue (the size of the text the last
  /// IF_ROOM write found no room for, 1 when the queue had none before anything was loaded);
  /// 0 while it waits for none.
  std::size_t m_waitingForRoom QEV_GUARDED_BY(m_mutex) = 0;
  /// Loads that failed one after the other.
  Poco::UInt32 m_failedLoads QEV_GUARDED_BY(m_mutex) = 0;
  /// Its data's last load failed (or its last try threw).
  bool m_dataFailed QEV_GUARDED_BY(m_mutex) = false;
  /// Every failure counted in m_failedLoads, never reset.
  std::uint64_t m_failures QEV_GUARDED_BY(m_mutex) = 0;
  /// Every IF_ROOM write recorded as sent, never reset.
  std::uint64_t m_roomTaken QEV_GUARDED_BY(m_mutex) = 0;
  /// markElementsDue was called since the last takeElementsDue.
  bool m_elementsDue QEV_GUARDED_BY(m_mutex) = false;
};

}  // namespace Service
}  // namespace Zuno
