#include "Websocket/WebsocketInboundQueue.h"

#include <algorithm>

namespace Zuno {
namespace Net {

WebsocketInboundQueue::WebsocketInboundQueue(const Limits& limits) : m_limits(limits) {}

void WebsocketInboundQueue::setPartial(Key connection, std::size_t bytes)
{
  qev::MutexLock lock(m_mutex);
  auto it = m_connections.find(connection);
  if (it == m_connections.end())
  {
    if (bytes == 0)
    {
      return;
    }
    it = m_connections.emplace(connection, Connection()).first;
  }
  m_total = m_total - it->second.partial + bytes;
  it->second.partial = bytes;
  if (bytes == 0 && m_finisher == connection)
  {
    m_finisher = nullptr;
  }
  updateBudget();
  dropIfIdle(connection);
}

void WebsocketInboundQueue::forget(Key connection)
{
  qev::MutexLock lock(m_mutex);
  const auto it = m_connections.find(connection);
  if (it == m_connections.end())
  {
    return;
  }
  Connection& record = it->second;
  m_total -= record.partial;
  m_releasedSinceTrim += record.partial;
  record.partial = 0;
  if (record.paused)
  {
    record.paused = false;
    --m_pausedCount;
  }
  if (m_finisher == connection)
  {
    m_finisher = nullptr;
  }
  updateBudget();
  dropIfIdle(connection);
}

void WebsocketInboundQueue::push(Key connection, const Poco::AutoPtr<Poco::Notification>& item, std::size_t bytes)
{
  {
    qev::MutexLock lock(m_mutex);
    Connection& record = m_connections[connection];
    record.pending += bytes;
    m_pending += bytes;
    m_total += bytes;
    if (record.items.empty())
    {
      ++m_waiting;
    }
    // Its turn ends when the connection would have been given its bytes, had the worker shared
    // itself among the connections waiting.
    record.finish = std::max(m_virtualTime, record.finish) + static_cast<double>(bytes);
    record.items.push_back(Queued{Taken{item, connection, bytes}, record.finish, m_sequence++});
    if (bytes != 0 && m_finisher == connection)
    {
      // It completed the message it was let in for; the next one waits like the others'.
      m_finisher = nullptr;
    }
    updateBudget();
  }
  m_itemsChanged.notify_one();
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

bool WebsocketInboundQueue::mayRead(Key connection)
{
  qev::MutexLock lock(m_mutex);
  const auto it = m_connections.find(connection);
  if (it == m_connections.end())
  {
    return true;
  }
  Connection& record = it->second;
  const bool readable = isReadable(connection, record);
  if (readable == record.paused)
  {
    record.paused = !readable;
    if (readable)
    {
      --m_pausedCount;
    }
    else
    {
      ++m_pausedCount;
    }
  }
  dropIfIdle(connection);
  return readable;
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
  Taken taken = std::move(next->items.front().taken);
  next->items.pop_front();
  m_virtualTime += static_cast<double>(taken.bytes) / static_cast<double>(m_waiting);
  if (next->items.empty() && --m_waiting == 0)
  {
    // Nothing waits: the turns begin again from 0.
    m_virtualTime = 0;
    for (auto& entry : m_connections)
    {
      entry.second.finish = 0;
    }
  }
  return taken;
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
  record.pending -= taken.bytes;
  m_pending -= taken.bytes;
  m_total -= taken.bytes;
  m_releasedSinceTrim += taken.bytes;
  const Key finisher = m_finisher;
  const bool left = updateBudget();
  const bool resume = (left && m_pausedCount > 0) || (record.paused && isReadable(taken.connection, record));
  // A connection within its share again may be the one to complete its message now.
  chooseFinisherIfStuck();
  dropIfIdle(taken.connection);
  return resume || (m_finisher != nullptr && m_finisher != finisher);
}

bool WebsocketInboundQueue::trimDue(std::size_t trimBytes)
{
  qev::MutexLock lock(m_mutex);
  if (m_releasedSinceTrim >= trimBytes && (!hasItems() || m_releasedSinceTrim >= m_limits.highBytes))
  {
    m_releasedSinceTrim = 0;
    return true;
  }
  return false;
}

std::size_t WebsocketInboundQueue::heldBytes() const
{
  qev::MutexLock lock(m_mutex);
  return m_total;
}

bool WebsocketInboundQueue::isReadable(Key key, const Connection& connection)
{
  if (connection.pending > m_limits.connectionBytes)
  {
    return false;
  }
  if (!m_over || connection.partial + connection.pending < m_limits.smallBytes)
  {
    return true;
  }
  chooseFinisherIfStuck();
  return key == m_finisher;
}

bool WebsocketInboundQueue::updateBudget()
{
  if (!m_over && m_total > m_limits.highBytes)
  {
    m_over = true;
    m_finisher = nullptr;
  }
  else if (m_over && m_total < m_limits.lowBytes)
  {
    m_over = false;
    m_finisher = nullptr;
    return true;
  }
  return false;
}

void WebsocketInboundQueue::chooseFinisherIfStuck()
{
  // Unfinished messages are released only by their rest: while they alone keep the total at
  // the low mark, the worker's releases cannot end the pause, and one of them is let in.
  if (!m_over || m_finisher != nullptr || m_total - m_pending < m_limits.lowBytes)
  {
    return;
  }
  std::size_t largest = 0;
  for (const auto& entry : m_connections)
  {
    const Connection& connection = entry.second;
    if (connection.partial > largest && connection.pending <= m_limits.connectionBytes)
    {
      largest = connection.partial;
      m_finisher = entry.first;
    }
  }
}

void WebsocketInboundQueue::dropIfIdle(Key key)
{
  const auto it = m_connections.find(key);
  if (it != m_connections.end() && it->second.partial == 0 && it->second.pending == 0 && it->second.items.empty() &&
      !it->second.paused)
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
