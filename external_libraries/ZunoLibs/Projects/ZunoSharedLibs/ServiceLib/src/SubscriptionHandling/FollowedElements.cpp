#include "SubscriptionHandling/FollowedElements.h"

#include <algorithm>
#include <utility>

namespace Zuno {
namespace Service {

void FollowedElements::compare(const SubscriptionObject& list, const GroupedSubscriptionList::Group& existing,
                               std::vector<std::string> listed, std::uint64_t listedAfter,
                               const std::multiset<std::string>& claimed, Comparison& out)
{
  const std::string& fragment = list.getUri().getFragment();
  // The client's own, of the list's fragment: one of the very event the list would make counts as
  // that element subscribed. One whose URL another run claimed is that run's, stored and not yet
  // recorded (made).
  std::multiset<std::string> own;
  for (const SubscriptionObjectPtr& element : existing)
  {
    if (element.isNull() || element->getUri().getFragment() != fragment || m_records.count(element.get()) != 0)
    {
      continue;
    }
    std::string uri = comparableUri(element->getUri());
    if (claimed.count(uri) == 0)
    {
      own.insert(std::move(uri));
    }
  }
  for (const SubscriptionObjectPtr& element : existing)
  {
    const auto found = element.isNull() ? m_records.end() : m_records.find(element.get());
    if (found == m_records.end() || found->second.goingBack || element->getUri().getFragment() != fragment)
    {
      continue;  // the client's own, one going back, or another fragment's
    }
    Record& record = found->second;
    const bool follows = record.lists.count(&list) != 0;
    const std::string uri = comparableUri(element->getUri());
    const auto at = std::find(listed.begin(), listed.end(), uri);
    if (at == listed.end() || own.count(uri) != 0)
    {
      // Listed no more, or the client subscribed the same event itself, which stands for it.
      if (follows)
      {
        giveUp(&list, record, out.takenBack);
      }
      continue;
    }
    if (record.endedBy != 0 && record.endedBy <= listedAfter)
    {
      // Ended with its element, which a list loaded after the deletion lists again (made anew
      // meanwhile): replaced, so that the client follows it again. One the deletion of which
      // the list may not know yet is left to that deletion's own turn of the list.
      goBack(record, out.takenBack);
      continue;
    }
    listed.erase(at);
    if (!follows)
    {
      record.lists.insert(&list);
      m_followed[&list].insert(element.get());
    }
  }
  for (const std::string& uri : own)
  {
    const auto at = std::find(listed.begin(), listed.end(), uri);
    if (at != listed.end())
    {
      listed.erase(at);
    }
  }
  // What another run is making is the list's to follow once it is recorded.
  for (const std::string& uri : listed)
  {
    if (claimed.count(uri) != 0)
    {
      out.metClaims = true;
    }
    else
    {
      out.missing.push_back(uri);
    }
  }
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

void FollowedElements::giveUp(const SubscriptionObject* list, Record& record, GroupedSubscriptionList::Group& takenBack)
{
  if (giveUp(list, record))
  {
    record.goingBack = true;
    takenBack.push_back(record.element);
  }
}

void FollowedElements::goBack(Record& record, GroupedSubscriptionList::Group& takenBack)
{
  for (const SubscriptionObject* list : std::set<const SubscriptionObject*>(record.lists))
  {
    giveUp(list, record);
  }
  record.goingBack = true;
  takenBack.push_back(record.element);
}

void FollowedElements::giveUpAll(const SubscriptionObject& list, const std::vector<std::string>* page,
                                 GroupedSubscriptionList::Group& takenBack)
{
  const auto followed = m_followed.find(&list);
  if (followed == m_followed.end())
  {
    return;
  }
  for (const SubscriptionObject* element : std::set<const SubscriptionObject*>(followed->second))
  {
    Record& record = m_records.at(element);
    if (page == nullptr ||
        std::find(page->begin(), page->end(), comparableUri(record.element->getUri())) != page->end())
    {
      giveUp(&list, record, takenBack);
    }
  }
}

void FollowedElements::forget(const SubscriptionObject& subscription, GroupedSubscriptionList::Group& takenBack)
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
      each->second.goingBack = true;
      takenBack.push_back(each->second.element);
    }
    else
    {
      m_records.erase(each);
    }
  }
  m_followed.erase(&subscription);
}

bool FollowedElements::isLeaving(const SubscriptionObject& element) const
{
  const auto found = m_records.find(&element);
  return found != m_records.end() && (found->second.goingBack || found->second.endedBy != 0);
}

}  // namespace Service
}  // namespace Zuno
