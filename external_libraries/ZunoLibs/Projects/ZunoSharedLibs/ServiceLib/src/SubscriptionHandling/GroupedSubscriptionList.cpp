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
  changeable(group->second).push_back(subscription);
  return true;
}

GroupedSubscriptionList::Group& GroupedSubscriptionList::changeable(Stored& group)
{
  if (group.handedOut)
  {
    group.members = std::make_shared<Group>(*group.members);
    group.handedOut = false;
  }
  return *group.members;
}

GroupedSubscriptionList::GroupCopy GroupedSubscriptionList::copyOf(const Stored& group)
{
  group.handedOut = true;
  return GroupCopy{group.members, group.names};
}

void GroupedSubscriptionList::index(Map::iterator group)
{
  // Made last, so placed last.
  const Place place{group->second.made, group};
  if (!group->second.names)
  {
    m_unindexed.push_back(place);
    return;
  }
  for (const std::string& name : *group->second.names)
  {
    m_byName[name].push_back(place);
  }
}

void GroupedSubscriptionList::unindex(const Places& gone)
{
  if (gone.empty())
  {
    return;
  }
  // Both in the order the groups were made: one pass over the places.
  const auto leave = [&gone](Places& places) {
    auto next = gone.begin();
    places.erase(std::remove_if(places.begin(), places.end(),
                                [&gone, &next](const Place& place) {
                                  next = std::lower_bound(next, gone.end(), place);
                                  return next != gone.end() && *next == place;
                                }),
                 places.end());
  };
  std::set<std::string> names;
  bool unindexed = false;
  for (const Place& place : gone)
  {
    if (place.group->second.names)
    {
      names.insert(place.group->second.names->begin(), place.group->second.names->end());
    }
    else
    {
      unindexed = true;
    }
  }
  if (unindexed)
  {
    leave(m_unindexed);
  }
  for (const std::string& name : names)
  {
    const auto places = m_byName.find(name);
    if (places == m_byName.end())
    {
      continue;
    }
    leave(places->second);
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
  const auto matching = [&websocket, path](const SubscriptionObjectPtr& member) {
    return matches(*member, websocket, path);
  };
  bool found = false;
  // The groups emptied, in the order they were made: they leave the index together.
  Places emptied;
  for (auto group = m_groups.begin(); group != m_groups.end(); ++group)
  {
    if (std::none_of(group->second.members->begin(), group->second.members->end(), matching))
    {
      continue;
    }
    found = true;
    Group& members = changeable(group->second);
    const auto gone = std::stable_partition(members.begin(), members.end(),
                                            [&matching](const SubscriptionObjectPtr& member) {
                                              return !matching(member);
                                            });
    removed.insert(removed.end(), gone, members.end());
    members.erase(gone, members.end());
    if (members.empty())
    {
      emptied.push_back(Place{group->second.made, group});
    }
  }
  std::sort(emptied.begin(), emptied.end());
  unindex(emptied);
  for (const Place& place : emptied)
  {
    m_groups.erase(place.group);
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
    std::sort(indexed.begin(), indexed.end());
    indexed.erase(std::unique(indexed.begin(), indexed.end()), indexed.end());
  }
  groups.reserve(groups.size() + m_unindexed.size() + indexed.size());
  auto unindexed = m_unindexed.begin();
  auto named = indexed.begin();
  while (unindexed != m_unindexed.end() || named != indexed.end())
  {
    const bool takeNamed = unindexed == m_unindexed.end() || (named != indexed.end() && *named < *unindexed);
    groups.push_back(copyOf((takeNamed ? *named++ : *unindexed++).group->second));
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
