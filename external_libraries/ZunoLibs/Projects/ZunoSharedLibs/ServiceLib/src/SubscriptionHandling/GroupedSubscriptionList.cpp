#include "SubscriptionHandling/GroupedSubscriptionList.h"

#include <algorithm>

#include "Command/UrlPath.h"
#include "Logging/Log.h"
#include "SubscriptionHandling/SubscriptionMatching.h"

namespace Zuno {
namespace Service {

namespace {

bool matches(const SubscriptionObject& subscription, const Net::WebSocketProxy& websocket, const Command::UrlPath* path)
{
  if (!(subscription.getWebSocket() == websocket))
  {
    return false;
  }
  return path == nullptr || (path->getURI().getPath() == subscription.getUri().getPath() &&
                             path->getURI().getFragment() == subscription.getUri().getFragment());
}

}  // namespace

bool GroupedSubscriptionList::addSubscription(const SubscriptionObjectPtr& subscription)
{
  if (subscription.isNull())
  {
    ZUNO_LOG_ERROR << "SubscriptionObjectPtr is null, function: " << "addSubscription" << '\n';
    return false;
  }
  const auto group = m_groups.emplace(subscription->getUri().getPathAndQuery(), Stored()).first;
  if (!group->second.members)
  {
    // A new group: all of its subscriptions share its criteria, so its first one tells.
    group->second.members = std::make_shared<Group>(1, subscription);
    group->second.names = namesConcerning(*subscription);
    group->second.made = ++m_made;
    index(group);
    return true;
  }
  auto members = std::make_shared<Group>();
  members->reserve(group->second.members->size() + 1);
  *members = *group->second.members;
  members->push_back(subscription);
  group->second.members = std::move(members);
  return true;
}

void GroupedSubscriptionList::index(Map::iterator group)
{
  // Made last, so placed last.
  if (!group->second.names)
  {
    m_unindexed.push_back(group);
    return;
  }
  for (const std::string& name : *group->second.names)
  {
    m_byName[name].push_back(group);
  }
}

void GroupedSubscriptionList::erasePlace(Places& places, Map::const_iterator group)
{
  const auto place = std::lower_bound(places.begin(), places.end(), group, ByMade());
  if (place != places.end() && *place == group)
  {
    places.erase(place);
  }
}

void GroupedSubscriptionList::unindex(Map::iterator group)
{
  if (!group->second.names)
  {
    erasePlace(m_unindexed, group);
    return;
  }
  for (const std::string& name : *group->second.names)
  {
    const auto places = m_byName.find(name);
    if (places == m_byName.end())
    {
      continue;
    }
    erasePlace(places->second, group);
    if (places->second.empty())
    {
      m_byName.erase(places);
    }
  }
}

bool GroupedSubscriptionList::removeSubscription(const Net::WebSocketProxy& websocket, const Command::UrlPath& path,
                                                 Group& removed)
{
  return removeSubscriptions(removed, websocket, &path);
}

bool GroupedSubscriptionList::removeByWebsocket(const Net::WebSocketProxy& websocket, Group& removed)
{
  return removeSubscriptions(removed, websocket, nullptr);
}

bool GroupedSubscriptionList::removeSubscriptions(Group& removed, const Net::WebSocketProxy& websocket,
                                                  const Command::UrlPath* path)
{
  bool found = false;
  for (auto group = m_groups.begin(); group != m_groups.end();)
  {
    const Group& members = *group->second.members;
    const auto matching = [&websocket, path](const SubscriptionObjectPtr& member) {
      return matches(*member, websocket, path);
    };
    if (std::none_of(members.begin(), members.end(), matching))
    {
      ++group;
      continue;
    }
    found = true;
    auto kept = std::make_shared<Group>();
    for (const SubscriptionObjectPtr& member : members)
    {
      (matching(member) ? removed : *kept).push_back(member);
    }
    if (kept->empty())
    {
      unindex(group);
      group = m_groups.erase(group);
      continue;
    }
    group->second.members = std::move(kept);
    ++group;
  }
  return found;
}

void GroupedSubscriptionList::clear()
{
  m_byName.clear();
  m_unindexed.clear();
  m_groups.clear();
}

void GroupedSubscriptionList::getGroupedList(Groups& groups) const
{
  for (const auto& group : m_groups)
  {
    groups.push_back(*group.second.members);
  }
}

void GroupedSubscriptionList::getGroupedList(GroupCopies& groups) const
{
  groups.reserve(groups.size() + m_groups.size());
  for (const auto& group : m_groups)
  {
    groups.push_back(copyOf(group.second));
  }
}

void GroupedSubscriptionList::getGroupsWriting(const std::set<std::string>& written, GroupCopies& groups) const
{
  // The indexed groups of the names first, made distinct (a group is indexed under each of its
  // names), then merged once with the groups every change visits: their number costs once,
  // whatever the number of names written.
  Places indexed;
  std::size_t lists = 0;
  for (const std::string& name : written)
  {
    const auto places = m_byName.find(name);
    if (places != m_byName.end())
    {
      indexed.insert(indexed.end(), places->second.begin(), places->second.end());
      ++lists;
    }
  }
  if (lists > 1)
  {
    std::sort(indexed.begin(), indexed.end(), ByMade());
    indexed.erase(std::unique(indexed.begin(), indexed.end()), indexed.end());
  }
  groups.reserve(groups.size() + m_unindexed.size() + indexed.size());
  auto unindexed = m_unindexed.begin();
  auto named = indexed.begin();
  while (unindexed != m_unindexed.end() || named != indexed.end())
  {
    const bool takeNamed =
      unindexed == m_unindexed.end() || (named != indexed.end() && ByMade()(*named, *unindexed));
    groups.push_back(copyOf((takeNamed ? *named++ : *unindexed++)->second));
  }
}

GroupedSubscriptionList::Group GroupedSubscriptionList::getSubscriptionsPerWebsocket(
  const Net::WebSocketProxy& websocket) const
{
  Group result;
  for (const auto& group : m_groups)
  {
    for (const SubscriptionObjectPtr& subscription : *group.second.members)
    {
      if (matches(*subscription, websocket, nullptr))
      {
        result.push_back(subscription);
      }
    }
  }
  return result;
}

bool GroupedSubscriptionList::existsSubscriptionForWebsocket(const Net::WebSocketProxy& websocket) const
{
  for (const auto& group : m_groups)
  {
    for (const SubscriptionObjectPtr& subscription : *group.second.members)
    {
      if (matches(*subscription, websocket, nullptr))
      {
        return true;
      }
    }
  }
  return false;
}

}  // namespace Service
}  // namespace Zuno
