#include "SubscriptionHandling/GroupedSubscriptionList.h"

#include <algorithm>
#include <iterator>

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
  if (group->second.members.empty())
  {
    // A new group: all of its subscriptions share its criteria, so its first one tells.
    group->second.names = namesConcerning(*subscription);
    group->second.made = ++m_made;
    index(group);
  }
  group->second.members.push_back(subscription);
  return true;
}

void GroupedSubscriptionList::index(Map::iterator group)
{
  if (!group->second.names)
  {
    m_unindexed.insert(group);
    return;
  }
  for (const std::string& name : *group->second.names)
  {
    m_byName[name].insert(group);
  }
}

void GroupedSubscriptionList::unindex(Map::iterator group)
{
  if (!group->second.names)
  {
    m_unindexed.erase(group);
    return;
  }
  for (const std::string& name : *group->second.names)
  {
    const auto places = m_byName.find(name);
    if (places != m_byName.end() && places->second.erase(group) != 0 && places->second.empty())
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
    Group& members = group->second.members;
    for (auto member = members.begin(); member != members.end();)
    {
      if (matches(**member, websocket, path))
      {
        removed.push_back(*member);
        member = members.erase(member);
        found = true;
      }
      else
      {
        ++member;
      }
    }
    if (members.empty())
    {
      unindex(group);
      group = m_groups.erase(group);
    }
    else
    {
      ++group;
    }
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
    groups.push_back(group.second.members);
  }
}

void GroupedSubscriptionList::getGroupedList(GroupCopies& groups) const
{
  for (const auto& group : m_groups)
  {
    groups.push_back(copyOf(group.second));
  }
}

void GroupedSubscriptionList::getGroupsWriting(const std::set<std::string>& written, GroupCopies& groups) const
{
  // The indexed groups of the names first, made distinct (a group is indexed under each of its
  // names), then merged once with the groups every change visits: their number
  // costs once, whatever the number of names written.
  std::vector<Map::const_iterator> indexed;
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
  std::vector<Map::const_iterator> places;
  places.reserve(m_unindexed.size() + indexed.size());
  std::merge(m_unindexed.begin(), m_unindexed.end(), indexed.begin(), indexed.end(), std::back_inserter(places),
             ByMade());
  groups.reserve(groups.size() + places.size());
  for (const Map::const_iterator place : places)
  {
    groups.push_back(copyOf(place->second));
  }
}

GroupedSubscriptionList::Group GroupedSubscriptionList::getSubscriptionsPerWebsocket(
  const Net::WebSocketProxy& websocket) const
{
  Group result;
  for (const auto& group : m_groups)
  {
    for (const SubscriptionObjectPtr& subscription : group.second.members)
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
    for (const SubscriptionObjectPtr& subscription : group.second.members)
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
