#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include <Poco/AutoPtr.h>
#include <Poco/Notification.h>

#include "ThreadSafety/Mutex.h"

namespace Zuno {
namespace Net {

/// What the peers of all WebSocket connections have sent and the worker has not handled yet:
/// the bytes each connection's unfinished message holds and its complete messages waiting for
/// the worker, bounded over all connections together, and the queue the worker takes them from.
///
/// Budget: past highBytes held in all, a connection that holds smallBytes or more is not read.
/// A connection that holds less is still read, so that a client with small requests is served
/// (and its PINGs answered) while others flood. Once the total falls below lowBytes every
/// connection is read again. Bytes of unfinished messages are released only by their rest:
/// while they alone hold lowBytes, one connection may complete its message (the finisher), so
/// that the worker can release it. The finisher is chosen among the connections whose peers
/// have bytes waiting unread in their sockets (offerFinishers), the one nearest the end of its
/// frame; a silent peer is never let in over a sending one. A finisher that has read all its
/// peer sent without completing gives way (drained), for its peer, not the reactor, is the slow
/// one then; but only while the total leaves room for one more message (below highBytes plus
/// connectionBytes), so that the finishers pass the budget by about a message. Otherwise it keeps
/// its turn until it completes its message or its deadline ends it. Besides, a connection whose
/// complete messages waiting exceed connectionBytes is not read until the worker has caught up
/// with it. Nothing is dropped: a connection that is not read leaves its bytes in its socket,
/// and TCP flow control holds its peer back.
///
/// Account: a connection's bytes are counted once, as unfinished or as waiting, never both:
/// received takes the messages a read completed and what stays unfinished in one step. close
/// is the last call for a key; the manager never passes a closed key again (the key is the
/// address of a record that a later connection may reuse, so the queue cannot tell).
///
/// Decisions: the actions (received, offerFinishers, drained, close, release) change the account and then
/// decide, in one place, whether the total is past the budget and which connection is the
/// finisher; mayRead, mayFinish and wantsFinisher only read that decision.
///
/// Order: the items of one connection (its messages, then the event that it closed) are taken
/// in the order they were given. Connections with items are served in turn, a turn measured
/// in bytes (fair queuing): the next item is the one whose turn would end first had the worker
/// shared itself equally among the connections waiting, so that one connection's backlog
/// delays another's message by one turn at most, and a small message does not wait behind the
/// large messages of others that came before it. A message the worker handles in parts (one
/// request of several in a text) goes back first among its connection's items after each part
/// (requeue), its next turn measured by its next part: a text of many requests takes turns
/// like as many messages, and holds the others back by one request, not by the whole text.
/// Its bytes stay held until its release. Control items (of no connection) go before every
/// connection's.
///
/// Threads: the reactor reports what a connection holds (received, offerFinishers, drained, close) and
/// asks whether to read it (mayRead, mayFinish, wantsFinisher); any thread pushes control
/// items; the worker takes items (take), puts back the rest of a message it handled in part
/// (requeue) and releases what it handled (release). m_mutex guards everything; no call waits
/// with it held but take, which waits for an item.
class WebsocketInboundQueue
{
public:
  /// A connection's identity: its record's address, which outlives every item of it.
  using Key = const void*;

  struct Limits
  {
    /// Past this, only connections that hold less than smallBytes and the finisher are read.
    std::size_t highBytes;
    /// Below this, every connection is read again.
    std::size_t lowBytes;
    /// A connection whose complete messages waiting exceed this is not read.
    std::size_t connectionBytes;
    std::size_t smallBytes;
  };

  /// A complete message of a connection; bytes is what it holds until its release.
  struct Message
  {
    Poco::AutoPtr<Poco::Notification> item;
    std::size_t bytes;
  };

  /// A connection not read now whose peer has bytes waiting in its socket; left: the bytes its
  /// frame still lacks.
  struct Offer
  {
    Key connection;
    std::size_t left;
  };

  /// Where the worker goes on with a message it hands on in parts: which of the consumers of
  /// its parts (they take them one after another) takes the next part, and that part of its
  /// text as the turn before found it: [begin, end), and next, where the search for the part
  /// after it starts. All 0: not begun.
  struct Cursor
  {
    std::size_t consumer = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t next = 0;
  };

  /// One item for the worker; bytes is what its release gives back.
  struct Taken
  {
    Poco::AutoPtr<Poco::Notification> item;
    Key connection = nullptr;
    std::size_t bytes = 0;
    Cursor cursor;
  };

  /// What one waiting item costs the queue besides its own bytes: its slot, with its share of
  /// the blocks the slots are kept in.
  static const std::size_t SLOT_BYTES;

  /// What the heap gives for a request of size bytes (glibc: the size and an 8-byte header,
  /// rounded up to 16, at least 32): what an object of that size holds.
  static constexpr std::size_t heapBlock(std::size_t size)
  {
    return size + 8 <= 32 ? 32 : (size + 8 + 15) & ~static_cast<std::size_t>(15);
  }
  /// What a text holds on the heap beyond its own object (nothing while it is short enough to
  /// be kept inside it).
  static std::size_t heapBytes(const std::string& text)
  {
    return text.capacity() > std::string().capacity() ? heapBlock(text.capacity() + 1) : 0;
  }

  explicit WebsocketInboundQueue(const Limits& limits);

  WebsocketInboundQueue(const WebsocketInboundQueue&) = delete;
  WebsocketInboundQueue& operator=(const WebsocketInboundQueue&) = delete;

  /// What one read of the connection gave: the messages it completed, in order, after the
  /// connection's earlier items (taken out of messages), and the bytes its unfinished message
  /// holds now (0: none).
  void received(Key connection, std::vector<Message>& messages, std::size_t partialBytes) QEV_EXCLUDES(m_mutex);
  /// The connections, from one look at their sockets, that may be let in to finish their
  /// messages: while a finisher is wanted, the one of them nearest the end of its frame is.
  void offerFinishers(const std::vector<Offer>& offers) QEV_EXCLUDES(m_mutex);
  /// The connection has read all its peer sent so far, its message unfinished: as the finisher
  /// it gives way while the total leaves room for one more message.
  void drained(Key connection) QEV_EXCLUDES(m_mutex);
  /// The connection ended: its unfinished message leaves the budget; last (its close event, or
  /// null) is its last item, after its messages. The last call for the key.
  void close(Key connection, const Poco::AutoPtr<Poco::Notification>& last) QEV_EXCLUDES(m_mutex);
  /// An item of no connection: before every connection's item; with front, before every other
  /// control item too.
  void pushControl(const Poco::AutoPtr<Poco::Notification>& item, bool front) QEV_EXCLUDES(m_mutex);

  /// Whether the connection is read now. One told no waits for a release, which reports it,
  /// or for its choice as the finisher.
  bool mayRead(Key connection) const QEV_EXCLUDES(m_mutex);
  /// Whether the budget waits for a finisher: none is chosen and the unfinished messages alone
  /// hold the low mark.
  bool wantsFinisher() const QEV_EXCLUDES(m_mutex);
  /// Whether the connection may be offered as the finisher (offerFinishers): the reactor
  /// watches its socket for its peer's bytes.
  bool mayFinish(Key connection) const QEV_EXCLUDES(m_mutex);

  /// Waits for the next item.
  Taken take() QEV_EXCLUDES(m_mutex);
  /// The worker handled a part of the taken message, of servedBytes (its turn), and the rest
  /// from the cursor on waits for its next turn, of nextBytes: it goes first among the
  /// connection's items. Its bytes stay held; the last part is released, not requeued.
  void requeue(const Taken& taken, const Cursor& cursor, std::size_t servedBytes, std::size_t nextBytes)
    QEV_EXCLUDES(m_mutex);
  /// The worker is done with an item: its bytes leave the budget. True when the decision
  /// changed so that a connection not read may be now, or a finisher is wanted (the reactor
  /// has to look again).
  bool release(const Taken& taken) QEV_EXCLUDES(m_mutex);
  /// Whether the items released since the last trim add up to trimBytes, and the worker has no
  /// other item waiting or the released bytes reach the budget: the time to give freed memory
  /// back to the system. Changes nothing.
  bool trimDue(std::size_t trimBytes) const QEV_EXCLUDES(m_mutex);
  /// The worker gave freed memory back: the count of released bytes begins again.
  void trimmed() QEV_EXCLUDES(m_mutex);

  /// All bytes held: unfinished messages and complete ones not yet released.
  std::size_t heldBytes() const QEV_EXCLUDES(m_mutex);

private:
  struct Queued
  {
    Taken taken;
    double finish;
    /// What its turn is measured by: finish less this is where the turn begins.
    std::size_t cost;
    std::uint64_t sequence;
  };

  struct Connection
  {
    std::size_t partial = 0;
    /// Complete messages given and not yet released.
    std::size_t pending = 0;
    /// Messages it has completed, ever: the finisher is done once the count moves on.
    std::uint64_t completed = 0;
    std::deque<Queued> items;
    /// The virtual time at which the turn of its last item ends.
    double finish = 0;
    /// The virtual time at which the turn of the item it was last served began.
    double served = 0;
  };

  bool isReadable(Key key, const Connection& connection) const QEV_REQUIRES(m_mutex);
  /// The unfinished messages alone hold the low mark past the budget and no finisher is chosen.
  bool isStuck() const QEV_REQUIRES(m_mutex);
  /// May be let in to finish its message.
  bool isFinisherCandidate(const Connection& connection) const QEV_REQUIRES(m_mutex);
  /// The one place that decides, after every change of the account: ends the finisher's turn
  /// once it completed its message or ended (or gives it to another while it waits for its peer,
  /// drained, and there is room), enters or leaves the state past the high mark as the total
  /// says, and while stuck chooses the finisher among the offers, if any.
  void decide(const std::vector<Offer>& offers = {}, Key drained = nullptr) QEV_REQUIRES(m_mutex);
  void enqueue(Key key, Connection& connection, const Poco::AutoPtr<Poco::Notification>& item, std::size_t bytes)
    QEV_REQUIRES(m_mutex);
  /// The connection has an item now, and had none: it takes turns.
  void beginWaiting(Connection& connection) QEV_REQUIRES(m_mutex);
  /// Forgets the connection's record when it holds nothing and waits for nothing.
  void dropIfIdle(Key key) QEV_REQUIRES(m_mutex);
  bool hasItems() const QEV_REQUIRES(m_mutex);

  const Limits m_limits;
  mutable qev::Mutex m_mutex;
  std::condition_variable m_itemsChanged;
  std::unordered_map<Key, Connection> m_connections QEV_GUARDED_BY(m_mutex);
  /// Connections with items.
  std::size_t m_waiting QEV_GUARDED_BY(m_mutex) = 0;
  /// The bytes the worker has served to each waiting connection, had it shared itself equally.
  double m_virtualTime QEV_GUARDED_BY(m_mutex) = 0;
  std::uint64_t m_sequence QEV_GUARDED_BY(m_mutex) = 0;
  std::deque<Poco::AutoPtr<Poco::Notification>> m_control QEV_GUARDED_BY(m_mutex);
  std::size_t m_total QEV_GUARDED_BY(m_mutex) = 0;
  /// Of the total, the complete messages not yet released.
  std::size_t m_pending QEV_GUARDED_BY(m_mutex) = 0;
  bool m_over QEV_GUARDED_BY(m_mutex) = false;
  Key m_finisher QEV_GUARDED_BY(m_mutex) = nullptr;
  /// The finisher's count of completed messages when it was chosen.
  std::uint64_t m_finisherCompleted QEV_GUARDED_BY(m_mutex) = 0;
  std::size_t m_releasedSinceTrim QEV_GUARDED_BY(m_mutex) = 0;
};

}  // namespace Net
}  // namespace Zuno
