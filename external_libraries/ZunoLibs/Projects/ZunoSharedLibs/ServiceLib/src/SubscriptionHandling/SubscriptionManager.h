#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <Poco/BasicEvent.h>
#include <Poco/Types.h>

#include "Command/HttpRequest.h"
#include "SubscriptionHandling/ChangeOrigin.h"
#include "SubscriptionHandling/FollowedElements.h"
#include "SubscriptionHandling/SubscriptionAddedEventPayload.h"
#include "SubscriptionHandling/SubscriptionObject.h"
#include "SubscriptionHandling/SharedLoads.h"
#include "SubscriptionHandling/SubscriptionRemovedEventPayload.h"
#include "SubscriptionHandling/SubscriptionSubscribingEventPayload.h"
#include "SubscriptionHandling/SubscriptionTree.h"
#include "SubscriptionHandling/SubscriptionUpdater.h"
#include "ThreadSafety/Mutex.h"

namespace Poco {
namespace JSON {
class Object;
}
}  // namespace Poco

namespace Zuno {
namespace Command {
class RequestBase;
class WebSocketRequestObject;
}  // namespace Command

namespace Service {

class ISubscriptionDataSource;

/// The registry of the WebSocket subscriptions of one web-interface service. It builds each
/// subscription, checks expansion level and limits, lets the listeners of subscribingEvent vet
/// it, stores it in the tree and registers it with the updater; it hands every change of the
/// service's data to the groups of subscriptions the change concerns; and it carries
/// "autosubscribe": a client subscribed with it to a resource collection is subscribed to each
/// of the collection's elements as well, and unsubscribed from them with the collection.
/// Refusals never throw: the returned subscription carries cancel error and message.
///
/// What autosubscribe made (FollowedElements): an element subscription ends only with its
/// element (a DELETE of the element itself, not one of some of its attributes), and is then
/// taken back at its collection's turn, or subscribed anew when a list loaded after the deletion
/// lists the element again; a collection that goes first takes it back as it goes. A collection
/// compares its list with the element subscriptions that autosubscribe made and takes back, by
/// identity, only those it followed and that no other collection of the connection follows: a
/// client's own element subscription, or another collection's, is never taken back for it. A
/// client's own subscription of the very event the collection would make for an element counts
/// as that element subscribed; one that another collection's run of the connection is making at
/// that moment does not: the collection follows it once it is made, at a run of its own marked as
/// that other run ends. One whose element subscription went otherwise (the client
/// unsubscribed its path) subscribes it again at its next turn. What a collection takes back is
/// ended and acknowledged with its event (its list's "$fields", "$expand" and fragment with it) in
/// the step that decides it, and without a word when the connection holds another live
/// subscription of that event, so that the client's last word about a live subscription is never
/// "unsubscribe".
/// A collection whose element list cannot be loaded changes nothing the client has: its
/// elements stay due and are followed again after the retry wait, as a mark whose data could
/// not be loaded. A collection unsubscribed without its elements leaves them ordinary element
/// subscriptions, the client's own from then on, which a deletion reaches as the error that the
/// element has gone.
///
/// A change loads nothing: it marks the subscriptions it concerns, and the updater's one thread
/// serves the marks, loading each group's answer once (SharedLoads keeps it for the rest of the
/// group, and for the initial updates of new subscriptions of the group, until the next change).
/// So the loads of a change reach the service's data thread one at a time, in turn with the
/// other clients' requests, whatever the number of subscriptions it concerns.
///
/// Threads: addSubscription, removeSubscription, removeAllSubscriptions and handleAutoSubscribe
/// on the WebSocket connection manager's worker; updateSubscriptionsFromRequest on the thread
/// that changed the data, normally the service's data thread; handleAutoSubscribe (and through
/// it addSubscription and removeSubscription) for a change on the updater's thread, after the
/// collection's turn; all may run at once. m_changeMutex keeps two changes apart for the whole
/// of checkSubscriptions; what it calls under it (the subscriptions' marks) never takes it, and
/// it is never taken by a thread that waits for the data thread. m_autoMutex guards the element
/// subscriptions autosubscribe made (and the collections that follow each), the element URLs
/// being subscribed at the moment and the collections that met them, so that two runs of
/// autosubscribe for one connection never subscribe one element twice, and one that met the
/// other's claims runs again, marked with no lock held as the claims are released (releaseClaims);
/// it is held only to compare and claim, to release claims, and to end, take out of the
/// tree and acknowledge what that step takes back (so that a new subscription of the same event,
/// decided after it, is acknowledged after its "unsubscribe"), never while data is loaded, a
/// subscription is added or a removal is announced (the updater, removedEvent). Under it the
/// manager takes the tree's lock, a subscription's own lock (end, which waits for no more than a
/// write being queued) and the connection manager's queue lock (a write only queues); none of
/// them is held by a thread that takes m_autoMutex. The tree, the updater and each event guard
/// themselves; event delegates run with no lock of the manager held (m_changeMutex aside).
///
/// Memory: once the subscriptions released since the last trim weigh enough, the manager asks
/// for a trim of the heap (Util::HeapTrim), which the WebSocket worker carries out between two
/// items with no lock held; never per subscription, and never on the thread that releases them
/// (the updater's thread following a collection's elements, or the timer thread of a PONG
/// time-out).
///
/// A subscription taken out (removeSubscription, autosubscribe taking an element back,
/// removeAllSubscriptions) is ended (SubscriptionObject::end) before anything else, so that
/// nothing is written for it after its removal has been acknowledged, whichever thread still
/// holds it.
///
/// A subscription for a connection that is no longer registered at its connection manager is
/// refused (503 "connection closed"), also when the connection's removal took its
/// subscriptions away on another thread while this one was being added: after storing it, the
/// manager asks once more and, when the connection has gone, removes the connection's
/// subscriptions itself.
class SubscriptionManager
{
public:
  /// Most subscriptions of one manager, and of one connection (so that one client cannot hold
  /// memory without end); a subscription beyond either is refused with 503.
  static const Poco::UInt32 N_EVENT_TOTAL_MAX;
  static const Poco::UInt32 N_EVENT_SUB_MAX;
  /// The longest event URI of a subscription, in bytes of its text (SubscriptionRequest::
  /// eventBytes): 8 KiB, as long as the request line of an HTTP request may be. A longer one is
  /// refused with 400 "Bad subscription.".
  static const std::size_t MAX_EVENT_BYTES;
  /// The most bytes of event URIs that the subscriptions of one connection hold together:
  /// 128 KiB, so 1024 subscriptions of events up to 128 bytes (an element's URI is shorter), or
  /// 16 of the longest. What a subscription keeps grows with its event (its URI and every field
  /// its query names: about 25 bytes for each byte of a long field list), not with its answers
  /// (SubscriptionObject::BASE_BYTES), so this bounds a connection's subscriptions to a few MB.
  /// One that would pass it is refused with 503 like one past N_EVENT_SUB_MAX.
  static const std::size_t N_EVENT_BYTES_SUB_MAX;

  /// Raised for a new subscription before it is stored; a listener refuses it by cancelling.
  Poco::BasicEvent<SubscriptionSubscribingEventPayload> subscribingEvent;
  /// Raised after a subscription was stored and registered with the updater.
  Poco::BasicEvent<SubscriptionAddedEventPayload> addedEvent;
  /// Raised after a subscription was taken out of the tree and the updater.
  Poco::BasicEvent<SubscriptionRemovedEventPayload> removedEvent;

  SubscriptionManager();
  /// Detaches every subscription from the updater and empties the tree, raising no event. Not
  /// to be run on the service's data thread (the updater may be waiting for it).
  ~SubscriptionManager();

  SubscriptionManager(const SubscriptionManager&) = delete;
  SubscriptionManager& operator=(const SubscriptionManager&) = delete;

  /// The new subscription, with its data source and its connection's log limit set before
  /// anybody else can reach it; its cancel error is 0 when it was stored, otherwise cancel error
  /// and message tell why not. Throws what the subscription's constructor throws.
  SubscriptionObjectPtr addSubscription(const Net::WebSocketProxy& connection,
                                        const Command::WebSocketRequestObject& request,
                                        ISubscriptionDataSource* dataSource,
                                        const Logging::LineLimitRoute& lineLimit = Logging::LineLimitRoute())
    QEV_EXCLUDES(m_autoMutex);
  /// Removes the connection's subscriptions to the request's URL (whatever their query) and,
  /// when the request asks for autosubscribe, the element subscriptions that the lists among
  /// them followed alone (handleAutoUnSubscribe); returns how many the request's URL had.
  /// acknowledge, when given and something was removed, is called once the subscriptions are out
  /// and before the element subscriptions are taken back, with no lock held: the client reads
  /// the answer to its unsubscribe first.
  Poco::UInt32 removeSubscription(const Net::WebSocketProxy& connection,
                                  const Command::WebSocketRequestObject& request,
                                  const std::function<void()>& acknowledge = std::function<void()>())
    QEV_EXCLUDES(m_autoMutex);
  /// Removes that one subscription, not another of its connection to the same URL (a subscribe
  /// that cannot be finished takes back itself alone), unannounced to its client; false when it
  /// was not stored.
  bool removeSubscription(const SubscriptionObject& subscription) QEV_EXCLUDES(m_autoMutex);
  /// Removes every subscription of the connection (also those autosubscribe adds meanwhile);
  /// returns how many.
  Poco::UInt32 removeAllSubscriptions(const Net::WebSocketProxy& connection) QEV_EXCLUDES(m_autoMutex);

  /// One change of a batch: the request that made it and what was written (may be null), both
  /// kept by the caller for the call.
  struct Change
  {
    const Command::RequestBase* request;
    const Poco::JSON::Object* body;
  };

  /// Marks a change of the service's data (body: what was written, may be null) at the
  /// subscriptions it concerns; the marks of a change the application wrote are urgent
  /// (SubscriptionObject::subscribedDataChanged).
  void updateSubscriptionsFromRequest(Command::HttpRequest::RequestType type, const Command::RequestBase& request,
                                      const Poco::JSON::Object* body, ChangeOrigin origin = ChangeOrigin::CLIENT)
    QEV_EXCLUDES(m_changeMutex);
  /// Marks the changes of one write (several elements of a resource, each with what was written
  /// to it) as one change: the groups they concern are found once, each group is tested once
  /// against the names of all that the changes wrote together, and each subscription is marked
  /// once. So the elements written together cost the subscriptions of their collection one
  /// walk, not one each.
  void updateSubscriptionsFromChanges(Command::HttpRequest::RequestType type, const std::vector<Change>& changes,
                                      ChangeOrigin origin = ChangeOrigin::CLIENT) QEV_EXCLUDES(m_changeMutex);
  /// The work of both under m_changeMutex. A subscription that fails is logged and does not keep
  /// the others from their notification. On a data thread that is being stopped the changes go
  /// to no further subscription. The groups a change is tested against are those its node's
  /// index hands out (SubscriptionTree::searchSubscriptions): a change costs the subscriptions it
  /// may concern, not all of its collection's.
  void checkSubscriptions(Command::HttpRequest::RequestType type, const std::vector<Change>& changes,
                          ChangeOrigin origin = ChangeOrigin::CLIENT) QEV_EXCLUDES(m_changeMutex);

  /// For a collection subscribed with autosubscribe: subscribes the connection to the elements
  /// it lacks (acknowledged and initially updated each; a client's own subscription of the very
  /// event it would make counts as one it has) and takes back the element subscriptions it
  /// followed and no other collection follows whose elements it no longer lists (or that the
  /// client subscribed itself too); one that has ended with its element and is listed again (by
  /// a list loaded after the deletion) is taken back and subscribed anew. An element another run
  /// for the connection is subscribing is followed at a run marked as that run ends. What it
  /// takes back is told before what it subscribes. Loads the collection with no lock held. False
  /// when the element list could not be loaded (the data source failed or answered no list):
  /// nothing is changed then, the caller follows the elements again later. Stops between two
  /// elements once the manager is being destroyed.
  bool handleAutoSubscribe(const SubscriptionObject& subscription) QEV_EXCLUDES(m_autoMutex);
  /// For a collection subscription made with autosubscribe that removeSubscription took out
  /// for an unsubscribe request asking for autosubscribe too: takes back, by identity, the
  /// element subscriptions the collection followed and no other collection of the connection
  /// follows (of the requested page only, when the request is paged; a page that cannot be
  /// loaded takes back none), each acknowledged with its event as subscribed; never a client's
  /// own. What it followed besides becomes the client's.
  void handleAutoUnSubscribe(const SubscriptionObject& removed, const Command::WebSocketRequestObject& request)
    QEV_EXCLUDES(m_autoMutex);
  /// Appends the subscription URL of every element the collection subscription's data lists
  /// (its "$fields" and "$expand" and its fragment carried over). False, appending nothing, when
  /// the list could not be loaded: no data source, a load that failed or came too late, or an
  /// answer without a list; a list that cannot be loaded is unknown, not empty. The JSON
  /// library's conversion error for an entry that is no object or has no "uri".
  static bool loadElementUris(const SubscriptionObject& subscription, std::vector<std::string>& uris);

  /// An expansion level of 0, or up to 3 on an element.
  static bool hasValidSubscriptionExpansionLevel(const Command::RequestBase& request);
  /// An event of at most MAX_EVENT_BYTES.
  static bool hasValidSubscriptionEventSize(const Command::WebSocketRequestObject& request);
  /// A URL the parser could classify.
  static bool hasValidSubscriptionCommand(const Command::RequestBase& request);

  Poco::UInt32 getSubscriptionCount() const { return m_tree.getSubscriptionCount(); }

private:
  /// Unregisters removed subscriptions from the updater and raises removedEvent for each; the
  /// collections among them that follow elements keep what they follow when listsKeepElements
  /// (handleAutoUnSubscribe gives it up).
  void unregister(const GroupedSubscriptionList::Group& removed, bool listsKeepElements = false)
    QEV_EXCLUDES(m_autoMutex);
  /// Releases the removed subscriptions (the last share, unless another thread still holds
  /// one) and, once those released since the last time weigh TRIM_AFTER_BYTES, asks for the
  /// freed heap to be given back to the system: glibc keeps what a connection's subscriptions
  /// left otherwise.
  void release(GroupedSubscriptionList::Group& removed);
  /// For an element deleted by the change numbered `change`: ends the element subscription when
  /// autosubscribe made it (true), so that the deletion does not reach it before its
  /// collection's autosubscribe takes it back (or subscribes it anew, when a list loaded after
  /// the deletion lists the element again).
  bool endIfMadeByAutosubscribe(SubscriptionObject& element, std::uint64_t change) QEV_EXCLUDES(m_autoMutex);
  /// Marks the subscription concerned by a change (and its elements due, when autosubscribe
  /// follows them); what that throws is logged.
  void mark(SubscriptionObject& subscription, ChangeOrigin origin);
  /// Releases the element URLs that a run of autosubscribe claimed for the connection and marks
  /// the lists that waited for the connection's claims for a new run of their elements (none
  /// once the manager is being destroyed).
  void releaseClaims(const Net::WebSocketProxy& connection, const std::vector<std::string>& uris)
    QEV_EXCLUDES(m_autoMutex);
  /// Subscribes the connection to one element URL on behalf of the collection subscription;
  /// false when it was refused (the client has the error reply then).
  bool autoSubscribeElement(const SubscriptionObject& collection, const std::string& uri) QEV_EXCLUDES(m_autoMutex);
  /// In the step that decided to take them back (takenBack from `from` on): ends the element
  /// subscriptions, takes each out of the tree into removed and acknowledges it with its event
  /// (its list's "$fields" and "$expand" and fragment with it), unless its connection holds
  /// another live subscription of that event. One that is out already (its client unsubscribed
  /// its path, or its connection went) is not acknowledged again.
  void takeBackLocked(const GroupedSubscriptionList::Group& takenBack, std::size_t from,
                      GroupedSubscriptionList::Group& removed) QEV_REQUIRES(m_autoMutex);
  /// Whether the element subscription's connection holds another subscription of its very event
  /// that lives on (its client's own, or one autosubscribe made that is not leaving).
  bool hasLiveTwinLocked(const SubscriptionObject& element) const QEV_REQUIRES(m_autoMutex);
  /// Unregisters and releases subscriptions taken out of the tree (by identity, or what
  /// takeBackLocked took out), with no lock held.
  void finishRemoval(GroupedSubscriptionList::Group& removed) QEV_EXCLUDES(m_autoMutex);

  /// Before the tree and the updater: the subscriptions they hold point to it.
  SharedLoads m_sharedLoads;
  SubscriptionTree m_tree;
  /// The weight of the subscriptions released since the last trim of the heap.
  std::atomic<std::size_t> m_releasedSinceTrim{0};
  qev::Mutex m_changeMutex;
  qev::Mutex m_autoMutex;
  /// The subscriptions from their storing in the tree to their unregistering: autosubscribe
  /// works only for a collection still stored, and takes back what it added after the
  /// collection went.
  std::set<const SubscriptionObject*> m_stored QEV_GUARDED_BY(m_autoMutex);
  /// What autosubscribe made, and which lists follow it.
  FollowedElements m_followed QEV_GUARDED_BY(m_autoMutex);
  /// Element URLs a run of autosubscribe is subscribing a connection to right now.
  std::map<Net::WebSocketProxy, std::multiset<std::string>> m_autoClaims QEV_GUARDED_BY(m_autoMutex);
  /// The lists of a connection whose run met its claims (FollowedElements::Comparison::
  /// metClaims), to be run again as the next run of the connection releases its claims; a list
  /// leaves it as it is unregistered. An entry exists only while its connection has claims.
  std::map<Net::WebSocketProxy, std::map<const SubscriptionObject*, SubscriptionObjectPtr>> m_autoWaiting
    QEV_GUARDED_BY(m_autoMutex);
  /// Changes reported so far, counted before their marks: a list loaded after a deletion's
  /// number was counted knows of the deletion.
  std::atomic<std::uint64_t> m_changes{0};
  /// Set first by the destructor: autosubscribe subscribes no further element (each would load)
  /// while the updater's thread, which may be following elements, is waited for.
  std::atomic<bool> m_stopping{false};
  /// Last: it is destroyed first, and its destructor waits for its thread, which follows the
  /// elements of collections (handleAutoSubscribe) with the members above.
  SubscriptionUpdater m_updater;
};

}  // namespace Service
}  // namespace Zuno
