#include "RenderedAnswerStore.h"

#include <algorithm>
#include <utility>

namespace Zuno {

constexpr std::size_t RenderedAnswerStore::CAPACITY;
constexpr std::size_t RenderedAnswerStore::MAX_BODY_BYTES;

void RenderedAnswerStore::follow(std::uint64_t changes, unsigned logPriorities)
{
  if (changes == m_changes && logPriorities == m_logPriorities)
  {
    return;
  }
  std::vector<Entry>().swap(m_entries);  // the memory goes with the answers
  m_changes = changes;
  m_logPriorities = logPriorities;
}

const RenderedAnswerStore::Answer* RenderedAnswerStore::find(const std::string& target, std::uint16_t port,
                                                             std::uint64_t changes, unsigned logPriorities)
{
  follow(changes, logPriorities);
  for (Entry& entry : m_entries)
  {
    if (entry.port == port && entry.target == target)
    {
      entry.lastUse = ++m_uses;
      return &entry.answer;
    }
  }
  return nullptr;
}

void RenderedAnswerStore::keep(const std::string& target, std::uint16_t port, std::uint64_t changes,
                               unsigned logPriorities, Answer answer)
{
  if (answer.body.size() > MAX_BODY_BYTES)
  {
    return;
  }
  follow(changes, logPriorities);
  auto place = std::find_if(m_entries.begin(), m_entries.end(),
                            [&](const Entry& entry) { return entry.port == port && entry.target == target; });
  if (place == m_entries.end())
  {
    if (m_entries.size() < CAPACITY)
    {
      m_entries.emplace_back();
      place = m_entries.end() - 1;
    }
    else
    {
      place = std::min_element(m_entries.begin(), m_entries.end(),
                               [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
    }
  }
  place->target = target;
  place->port = port;
  place->lastUse = ++m_uses;
  place->answer = std::move(answer);
}

}  // namespace Zuno
