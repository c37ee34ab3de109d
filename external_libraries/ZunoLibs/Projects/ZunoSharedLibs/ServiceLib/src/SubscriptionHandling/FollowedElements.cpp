#include "SubscriptionHandling/FollowedElements.h"

#include <algorithm>

namespace Zuno {
namespace Service {

void FollowedElements::compare(const SubscriptionObject& list, const GroupedSubscriptionList::Group& existing,
                               std::vector<std::string> listed, std::uint64_t listedAfter, Comparison& out)
{
  const std::string& fragment = list.getUri().getFragment();
  for (const SubscriptionObjectPtr& element : existing)
  {
    const auto found = element.isNull() ? m_records.end() : m_records.find(element.get());
    if (found == m_records.end() || element->getUri().getFragment() != fragment)
    {
      continue;  // the client's own, or another fragment's
    }
    Record& record = found->second;
    const bool follows = record.lists.count(&list) != 0;
    const auto at = std::find(listed.begin(), listed.end(), comparableUri(element->getUri()));
    if (at == listed.end())
    {
      if (follows && giveUp(&list, record))
      {
        out.stale.push_back(element);
      }
      continue;
    }
    if (record.lists.empty())
    {
      continue;  // being taken back: the list makes its own
    }
    listed.erase(at);
    if (!follows)
    {
      record.lists.insert(&list);
      m_followed[&list].insert(element.get());
    }
    if (record.endedBy != 0 && record.endedBy <= listedAfter)
    {
      // Ended with its element, which a list loaded after the deletion lists again (made anew
      // meanwhile): replaced, so that the client follows it again. One the deletion of which
      // the list may not know yet is left to that deletion's own turn of the list.
      out.replaced.push_back(element);
      out.missing.push_back(comparableUri(element->getUri()));
    }
  }
  out.missing.insert(out.missing.end(), listed.begin(), listed.end());
}

void FollowedElements::made(const SubscriptionObject& list, const SubscriptionObjectPtr& element)
{
  Record& record = m_records[element.get()];
  record.element = element;
  record.lists.insert(&list);
  m_followed[&list].insert(element.get());
}

bool FollowedElements::end(const SubscriptionObject& element, std::uint64_t change)
{
  const auto found = m_records.find(&element);
  if (found == m_records.end())
  {
    return false;
  }
  found->second.endedBy = change;
  return true;
}

bool FollowedElements::giveUp(const SubscriptionObject* list, Record& record)
{
  record.lists.erase(list);
  const auto followed = m_followed.find(list);
  if (followed != m_followed.end())
  {
    followed->second.erase(record.element.get());
    if (followed->second.empty())
    {
      m_followed.erase(followed);
    }
  }
  return record.lists.empty();
}

void FollowedElements::forget(const SubscriptionObject& subscription, GroupedSubscriptionList::Group& ended)
{
  const auto record = m_records.find(&subscription);
  if (record != m_records.end())
  {
    for (const SubscriptionObject* list : std::set<const SubscriptionObject*>(record->second.lists))
    {
      giveUp(list, record->second);
    }
    m_records.erase(record);
  }
  const auto followed = m_followed.find(&subscription);
  if (followed == m_followed.end())
  {
    return;
  }
  for (const SubscriptionObject* element : std::set<const SubscriptionObject*>(followed->second))
  {
    const auto each = m_records.find(element);
    if (each == m_records.end() || !giveUp(&subscription, each->second))
    {
      continue;
    }
    if (each->second.endedBy != 0)
    {
      ended.push_back(each->second.element);
    }
    m_records.erase(each);
  }
  m_followed.erase(&subscription);
}

}  // namespace Service
}  // namespace Zuno
