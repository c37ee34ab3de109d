#include "Websocket/WebsocketInboundQueue.h"

#include <algorithm>

namespace Zuno {
namespace Net {

namespace {

/// Slots per block of a std::deque of items of size bytes, as libstdc++ makes them.
constexpr std::size_t slotsPerBlock(std::size_t size)
{
  return size < 512 ? 512 / size : 1;
}

}  // namespace

// A block of slots and its pointers in the deque's map (which doubles as it grows), shared
// among its slots, rounded up.
const std::size_t WebsocketInboundQueue::SLOT_BYTES =
  (heapBlock(slotsPerBlock(sizeof(Queued)) * sizeof(Queued)) + 2 * sizeof(void*) + slotsPerBlock(sizeof(Queued)) - 1) /
  slotsPerBlock(sizeof(Queued));

WebsocketInboundQueue::WebsocketInboundQueue(const Limits& limits) : m_limits(limits) {}

void WebsocketInboundQueue::received(Key connection, std::vector<Message>& messages, std::size_t partialBytes)
{
  {
    qev::MutexLock lock(m_mutex);
    auto it = m_connections.find(connection);
    if (it == m_connections.end())
    {
      if (messages.empty() && partialBytes == 0)
      {
        return;
      }
      it = m_connections.emplace(connection, Connection()).first;
    }
    Connection& record = it->second;
    m_total = m_total - record.partial + partialBytes;
    record.partial = partialBytes;
    for (Message& message : messages)
    {
      enqueue(connection, record, message.item, message.bytes);
      ++record.completed;
    }
    decide();
    dropIfIdle(connection);
  }
  if (!messages.empty())
  {
    messages.clear();
    m_itemsChanged.notify_one();
  }
}

void WebsocketInboundQueue::offerFinishers(const std::vector<Offer>& offers)
{
  qev::MutexLock lock(m_mutex);
  decide(offers);
}

void WebsocketInboundQueue::drained(Key connection)
{
  qev::MutexLock lock(m_mutex);
  decide({}, connection);
}

void WebsocketInboundQueue::close(Key connection, const Poco::AutoPtr<Poco::Notification>& last)
{
  {
    qev::MutexLock lock(m_mutex);
    auto it = m_connections.find(connection);
    if (it == m_connections.end())
    {
      if (!last)
      {
        return;
      }
      it = m_connections.emplace(connection, Connection()).first;
    }
    Connection& record = it->second;
    m_total -= record.partial;
    m_releasedSinceTrim += record.partial;
    record.partial = 0;
    if (last)
    {
      enqueue(connection, record, last, 0);
    }
    decide();
    dropIfIdle(connection);
  }
  if (last)
  {
    m_itemsChanged.notify_one();
  }
}

void WebsocketInboundQueue::pushControl(const Poco::AutoPtr<Poco::Notification>& item, bool front)
{
  {
    qev::MutexLock lock(m_mutex);
    if (front)
    {
      m_control.push_front(item);
    }
    else
    {
      m_control.push_back(item);
    }
  }
  m_itemsChanged.notify_one();
}

bool WebsocketInboundQueue::mayRead(Key connection) const
{
  qev::MutexLock lock(m_mutex);
  const auto it = m_connections.find(connection);
  return it == m_connections.end() || isReadable(connection, it->second);
}

bool WebsocketInboundQueue::wantsFinisher() const
{
  qev::MutexLock lock(m_mutex);
  return isStuck();
}

bool WebsocketInboundQueue::mayFinish(Key connection) const
{
  qev::MutexLock lock(m_mutex);
  const auto it = m_connections.find(connection);
  return isStuck() && it != m_connections.end() && isFinisherCandidate(it->second);
}

WebsocketInboundQueue::Taken WebsocketInboundQueue::take()
{
  qev::MutexLock lock(m_mutex);
  lock.wait(m_itemsChanged, [this]() QEV_REQUIRES(m_mutex) { return hasItems(); });
  if (!m_control.empty())
  {
    Taken taken;
    taken.item = m_control.front();
    m_control.pop_front();
    return taken;
  }
  Connection* next = nullptr;
  for (auto& entry : m_connections)
  {
    Connection& connection = entry.second;
    if (!connection.items.empty() &&
        (next == nullptr || connection.items.front().finish < next->items.front().finish ||
         (connection.items.front().finish == next->items.front().finish &&
          connection.items.front().sequence < next->items.front().sequence)))
    {
      next = &connection;
    }
  }
  Queued& front = next->items.front();
  Taken taken = std::move(front.taken);
  next->served = front.finish - static_cast<double>(front.cost);
  m_virtualTime += static_cast<double>(front.cost) / static_cast<double>(m_waiting);
  next->items.pop_front();
  if (next->items.empty() && --m_waiting == 0)
  {
    // Nothing waits: the turns begin again from 0.
    m_virtualTime = 0;
    for (auto& entry : m_connections)
    {
      entry.second.finish = 0;
      entry.second.served = 0;
    }
  }
  return taken;
}

void WebsocketInboundQueue::requeue(const Taken& taken, const Cursor& cursor, std::size_t servedBytes,
                                    std::size_t nextBytes)
{
  {
    qev::MutexLock lock(m_mutex);
    // Held: its bytes are pending until its release.
    Connection& connection = m_connections.find(taken.connection)->second;
    beginWaiting(connection);
    // The turn just served ended after what it really handled (not the whole message its item
    // was measured by); the next part's turn follows it, as the next message of the
    // connection's would.
    const double finish = std::max(m_virtualTime, connection.served + static_cast<double>(servedBytes)) +
                          static_cast<double>(nextBytes);
    connection.finish = std::max(connection.finish, finish);
    connection.items.push_front(
      Queued{Taken{taken.item, taken.connection, taken.bytes, cursor}, finish, nextBytes, m_sequence++});
  }
  m_itemsChanged.notify_one();
}

bool WebsocketInboundQueue::release(const Taken& taken)
{
  if (taken.connection == nullptr)
  {
    return false;
  }
  qev::MutexLock lock(m_mutex);
  const auto it = m_connections.find(taken.connection);
  if (it == m_connections.end())
  {
    return false;
  }
  Connection& record = it->second;
  const bool wasReadable = isReadable(taken.connection, record);
  const bool wasOver = m_over;
  const bool wasStuck = isStuck();
  const Key finisher = m_finisher;
  record.pending -= taken.bytes;
  m_pending -= taken.bytes;
  m_total -= taken.bytes;
  m_releasedSinceTrim += taken.bytes;
  decide();
  const bool changed = (wasOver && !m_over) || (!wasStuck && isStuck()) || m_finisher != finisher ||
                       (!wasReadable && isReadable(taken.connection, record));
  dropIfIdle(taken.connection);
  return changed;
}

bool WebsocketInboundQueue::trimDue(std::size_t trimBytes) const
{
  qev::MutexLock lock(m_mutex);
  return m_releasedSinceTrim >= trimBytes && (!hasItems() || m_releasedSinceTrim >= m_limits.highBytes);
}

void WebsocketInboundQueue::trimmed()
{
  qev::MutexLock lock(m_mutex);
  m_releasedSinceTrim = 0;
}

std::size_t WebsocketInboundQueue::heldBytes() const
{
  qev::MutexLock lock(m_mutex);
  return m_total;
}

bool WebsocketInboundQueue::isReadable(Key key, const Connection& connection) const
{
  if (connection.pending > m_limits.connectionBytes)
  {
    return false;
  }
  return !m_over || connection.partial + connection.pending < m_limits.smallBytes || key == m_finisher;
}

bool WebsocketInboundQueue::isStuck() const
{
  // Unfinished messages are released only by their rest: while they alone keep the total at
  // the low mark, the worker's releases cannot end the pause.
  return m_over && m_finisher == nullptr && m_total - m_pending >= m_limits.lowBytes;
}

bool WebsocketInboundQueue::isFinisherCandidate(const Connection& connection) const
{
  return connection.partial != 0 && connection.pending <= m_limits.connectionBytes;
}

void WebsocketInboundQueue::decide(const std::vector<Offer>& offers, Key drained)
{
  if (m_finisher != nullptr)
  {
    const auto it = m_connections.find(m_finisher);
    // It completed the message it was let in for (or ended): the next one waits like the
    // others'. One waiting for its peer gives way while another finisher's message can be
    // afforded; past that room the silent one keeps its turn, and its deadline ends it.
    if (it == m_connections.end() || it->second.partial == 0 || it->second.completed != m_finisherCompleted ||
        (m_finisher == drained && m_total < m_limits.highBytes + m_limits.connectionBytes))
    {
      m_finisher = nullptr;
    }
  }
  if (!m_over && m_total > m_limits.highBytes)
  {
    m_over = true;
    m_finisher = nullptr;
  }
  else if (m_over && m_total < m_limits.lowBytes)
  {
    m_over = false;
    m_finisher = nullptr;
  }
  if (!isStuck())
  {
    return;
  }
  // The one nearest the end of its frame is the likeliest to complete its message.
  const Offer* nearest = nullptr;
  for (const Offer& offer : offers)
  {
    const auto it = m_connections.find(offer.connection);
    if (it != m_connections.end() && isFinisherCandidate(it->second) && (nearest == nullptr || offer.left < nearest->left))
    {
      nearest = &offer;
    }
  }
  if (nearest != nullptr)
  {
    m_finisher = nearest->connection;
    m_finisherCompleted = m_connections.find(m_finisher)->second.completed;
  }
}

void WebsocketInboundQueue::enqueue(Key key, Connection& connection, const Poco::AutoPtr<Poco::Notification>& item,
                                    std::size_t bytes)
{
  connection.pending += bytes;
  m_pending += bytes;
  m_total += bytes;
  beginWaiting(connection);
  // Its turn ends when the connection would have been given its bytes, had the worker shared
  // itself among the connections waiting.
  connection.finish = std::max(m_virtualTime, connection.finish) + static_cast<double>(bytes);
  connection.items.push_back(Queued{Taken{item, key, bytes, Cursor()}, connection.finish, bytes, m_sequence++});
}

void WebsocketInboundQueue::beginWaiting(Connection& connection)
{
  if (connection.items.empty())
  {
    ++m_waiting;
  }
}

void WebsocketInboundQueue::dropIfIdle(Key key)
{
  const auto it = m_connections.find(key);
  if (it != m_connections.end() && it->second.partial == 0 && it->second.pending == 0 && it->second.items.empty())
  {
    m_connections.erase(it);
  }
}

bool WebsocketInboundQueue::hasItems() const
{
  return !m_control.empty() || m_waiting != 0;
}

}  // namespace Net
}  // namespace Zuno
