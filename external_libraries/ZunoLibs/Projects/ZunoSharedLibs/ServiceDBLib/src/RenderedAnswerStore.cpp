/*
 * A least-recently-used store of rendered answers that is invalidated as a whole: find compares
 * the data thread's change count and the active log priorities with the held values, and keep
 * fills a free slot or replaces the oldest one.
 */
#include "RenderedAnswerStore.h"

#include <algorithm>
#include <utility>

#include "Logging/Log.h"
#include "Message/MessageSync.h"

namespace Zuno {

constexpr std::size_t RenderedAnswerStore::CAPACITY;
constexpr std::size_t RenderedAnswerStore::MAX_BODY_BYTES;

const RenderedAnswerStore::Answer* RenderedAnswerStore::find(const std::string& target, std::uint16_t port)
{
  const std::uint64_t changes = m_dataThread.changeCount();
  const unsigned logPriorities = Logging::Log::ActivePriorities();
  // On a mismatch the store is emptied and adopts the new values, so this find misses and the
  // following keep stores under them.
  if (changes != m_changes || logPriorities != m_logPriorities)
  {
    // Swapping with an empty vector releases the capacity, which clear() would keep.
    std::vector<Entry>().swap(m_entries);  // the memory goes with the answers
    m_changes = changes;
    m_logPriorities = logPriorities;
    return nullptr;
  }
  for (Entry& entry : m_entries)
  {
    if (entry.port == port && entry.target == target)
    {
      // Hits are stamped with a rising counter, so the least recently used entry is the one with
      // the smallest lastUse.
      entry.lastUse = ++m_uses;
      return &entry.answer;
    }
  }
  return nullptr;
}

void RenderedAnswerStore::keep(const std::string& target, std::uint16_t port, Answer answer)
{
  Entry* place = nullptr;
  if (m_entries.size() < CAPACITY)
  {
    place = &m_entries.emplace_back();
  }
  else
  {
    // Full: the entry with the smallest lastUse is overwritten in place. For example, among stamps
    // 3, 9 and 4, the one at 3 goes.
    place = &*std::min_element(m_entries.begin(), m_entries.end(),
                               [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
  }
  place->target = target;
  place->port = port;
  place->lastUse = ++m_uses;
  place->answer = std::move(answer);
}

}  // namespace Zuno
