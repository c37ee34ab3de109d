/*
 * Keeps one node's subscriptions in groups keyed by URI path and query, with each connection's own
 * list of members that point back to their group and carry an ascending number. A group's list is
 * a shared vector, copied on the next change once copyOf has handed it out. A removal nulls a slot
 * (a gap) and closes up later. Groups with names are also listed under each name in the index, in
 * the order they were made. A group whose last member goes is taken out of the index first, while
 * its iterator and names can still be read, and only then erased from m_groups.
 */
#include "SubscriptionHandling/GroupedSubscriptionList.h"

#include <algorithm>

#include "Command/UrlPath.h"
#include "Logging/Log.h"
#include "SubscriptionHandling/SubscriptionMatching.h"

namespace Zuno {
namespace Service {

namespace {

// Only path and fragment are compared, so "/a?x=1#f" and "/a?x=2#f" both match a path of "/a#f".
bool isAt(const SubscriptionObject& subscription, const Command::UrlPath& path)
{
  return path.getURI().getPath() == subscription.getUri().getPath() &&
         path.getURI().getFragment() == subscription.getUri().getFragment();
}

}  // namespace

bool GroupedSubscriptionList::addSubscription(const SubscriptionObjectPtr& subscription)
{
  if (subscription.isNull())
  {
    ZUNO_LOG_ERROR << "SubscriptionObjectPtr is null, function: " << "addSubscription" << '\n';
    return false;
  }
  // Poco's getPathAndQuery leaves out the fragment, so "/a?x=1#f" and "/a?x=1#g" share one group;
  // for an existing key, emplace keeps the stored group and drops the new Stored().
  const auto group = m_groups.emplace(subscription->getUri().getPathAndQuery(), Stored()).first;
  // One counter for all groups keeps each group's added vector ascending, which the binary search
  // in takeOut needs.
  const std::uint64_t added = ++m_added;
  m_byWebsocket[subscription->getWebSocket()].push_back(Member{subscription, group, added});
  group->second.added.push_back(added);
  // Members is null only for a group emplaced just now, because takeOut erases a group once it is
  // empty.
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
    // Only copyOf sets handedOut, and it closes up first, so the copy starts without gaps while
    // readers keep the old list.
    group.members = std::make_shared<Group>(*group.members);
    group.handedOut = false;
  }
  return *group.members;
}

void GroupedSubscriptionList::closeUp(const Stored& group)
{
  if (group.gaps == 0)
  {
    return;
  }
  Group& members = *group.members;
  // For example, members [A, null, B] with added [1, 2, 3] become [A, B] with [1, 3].
  std::size_t kept = 0;
  for (std::size_t place = 0; place < members.size(); ++place)
  {
    if (members[place].isNull())
    {
      continue;
    }
    // Swapped, not moved: a Poco pointer moved to itself would be emptied.
    members[kept].swap(members[place]);
    group.added[kept] = group.added[place];
    ++kept;
  }
  members.resize(kept);
  group.added.resize(kept);
  group.gaps = 0;
}

GroupedSubscriptionList::GroupCopy GroupedSubscriptionList::copyOf(const Stored& group)
{
  closeUp(group);
  group.handedOut = true;
  // Closed up before it is shared, so readers of the handed-out list never meet a null.
  return GroupCopy{group.members, group.names};
}

void GroupedSubscriptionList::index(Map::iterator group)
{
  // Made last, so placed last.
  const Place place{group->second.made, group};
  if (!group->second.names)
  {
    m_unindexed.places.push_back(place);
    return;
  }
  for (const std::string& name : *group->second.names)
  {
    m_byName[name].places.push_back(place);
  }
}

bool GroupedSubscriptionList::leave(Indexed& indexed, const Place& place)
{
  Places& places = indexed.places;
  const auto found = std::lower_bound(places.begin(), places.end(), place);
  // A place that is already a gap is not counted a second time.
  if (found != places.end() && *found == place && found->group != m_groups.cend())
  {
    found->group = m_groups.cend();
    ++indexed.gaps;
  }
  // Closed up only once the gaps are half of it: a pass over the list for every other removal
  // would make removing a node's groups one by one cost their square.
  if (indexed.gaps * 2 > places.size())
  {
    places.erase(std::remove_if(places.begin(), places.end(),
                                [this](const Place& each) { return each.group == m_groups.cend(); }),
                 places.end());
    indexed.gaps = 0;
  }
  // The caller erases an empty name entry; m_unindexed is never erased.
  return places.empty();
}

void GroupedSubscriptionList::unindex(const Places& gone)
{
  for (const Place& place : gone)
  {
    // The group is still in m_groups here, so its names can be read; takeOut erases it only after
    // this.
    if (!place.group->second.names)
    {
      leave(m_unindexed, place);
      continue;
    }
    for (const std::string& name : *place.group->second.names)
    {
      const auto indexed = m_byName.find(name);
      if (indexed != m_byName.end() && leave(indexed->second, place))
      {
        m_byName.erase(indexed);
      }
    }
  }
}

void GroupedSubscriptionList::takeOut(const Members& gone, Group& removed)
{
  Places emptied;
  for (const Member& member : gone)
  {
    Stored& group = member.group->second;
    const auto number = std::lower_bound(group.added.begin(), group.added.end(), member.added);
    const std::size_t place = number - group.added.begin();
    // Skips a member that its group no longer holds (not found, or already a gap).
    if (number == group.added.end() || *number != member.added || (*group.members)[place].isNull())
    {
      continue;
    }
    // Called before the reset, so a list handed out keeps the subscription and only the new copy
    // gets the gap.
    Group& members = changeable(group);
    removed.push_back(member.subscription);
    // A gap, not an erase: the places after it stay where they are, so that a close of many of
    // a group's subscriptions does not move the rest of the group for each of them.
    members[place].reset();
    ++group.gaps;
    // The group is erased after the loop, because later entries of gone may still point to it.
    if (group.gaps == members.size())
    {
      emptied.push_back(Place{group.made, member.group});
    }
    else if (group.gaps * 2 > members.size())
    {
      closeUp(group);
    }
  }
  unindex(emptied);
  for (const Place& place : emptied)
  {
    m_groups.erase(place.group);
  }
}

bool GroupedSubscriptionList::removeSubscription(const Net::WebSocketProxy& websocket, const Command::UrlPath& path,
                                                 Group& removed)
{
  const auto own = m_byWebsocket.find(websocket);
  if (own == m_byWebsocket.end())
  {
    return false;
  }
  Members& members = own->second;
  // The stable partition keeps both parts in their added order, so removed gets them in that
  // order.
  const auto gone = std::stable_partition(members.begin(), members.end(),
                                          [&path](const Member& member) { return !isAt(*member.subscription, path); });
  if (gone == members.end())
  {
    return false;
  }
  // Copied before the erase, which would end the range.
  const Members taken(gone, members.end());
  members.erase(gone, members.end());
  if (members.empty())
  {
    m_byWebsocket.erase(own);
  }
  takeOut(taken, removed);
  return true;
}

bool GroupedSubscriptionList::removeSubscription(const SubscriptionObject& subscription, Group& removed)
{
  const auto own = m_byWebsocket.find(subscription.getWebSocket());
  if (own == m_byWebsocket.end())
  {
    return false;
  }
  Members& members = own->second;
  const auto at = std::find_if(members.begin(), members.end(), [&subscription](const Member& member) {
    // Compared by address, so another subscription of the same connection to the same URL stays.
    return member.subscription.get() == &subscription;
  });
  if (at == members.end())
  {
    return false;
  }
  const Members taken{*at};
  members.erase(at);
  if (members.empty())
  {
    m_byWebsocket.erase(own);
  }
  takeOut(taken, removed);
  return true;
}

bool GroupedSubscriptionList::removeByWebsocket(const Net::WebSocketProxy& websocket, Group& removed)
{
  const auto own = m_byWebsocket.find(websocket);
  if (own == m_byWebsocket.end())
  {
    return false;
  }
  const Members taken = std::move(own->second);
  m_byWebsocket.erase(own);
  takeOut(taken, removed);
  return true;
}

void GroupedSubscriptionList::clear()
{
  m_byName.clear();
  // m_made and m_added keep counting, so the numbers still rise after a clear.
  m_unindexed = Indexed();
  m_byWebsocket.clear();
  m_groups.clear();
}

void GroupedSubscriptionList::getGroupedList(Groups& groups) const
{
  for (const auto& group : m_groups)
  {
    // Closed up first so that no null is copied; this overload copies every subscription and
    // leaves handedOut as it is.
    closeUp(group.second);
    groups.push_back(*group.second.members);
  }
}

void GroupedSubscriptionList::getGroupedList(GroupCopies& groups) const
{
  groups.reserve(groups.size() + m_groups.size());
  for (const auto& group : m_groups)
  {
    // copyOf marks the group handed out, so its next change copies the list instead of changing
    // the shared one.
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
      indexed.insert(indexed.end(), places->second.places.begin(), places->second.places.end());
      ++lists;
    }
  }
  // One name's list is already sorted and has no duplicates; with several, a group made 5 and
  // named both "a" and "b" would appear twice.
  if (lists > 1)
  {
    std::sort(indexed.begin(), indexed.end());
    indexed.erase(std::unique(indexed.begin(), indexed.end()), indexed.end());
  }
  const Places& unindexedPlaces = m_unindexed.places;
  groups.reserve(groups.size() + unindexedPlaces.size() + indexed.size());
  auto unindexed = unindexedPlaces.begin();
  auto named = indexed.begin();
  while (unindexed != unindexedPlaces.end() || named != indexed.end())
  {
    // A merge by made number; a group is either named or unindexed, so the two inputs never hold
    // the same group.
    const bool takeNamed = unindexed == unindexedPlaces.end() || (named != indexed.end() && *named < *unindexed);
    const Place& place = takeNamed ? *named++ : *unindexed++;
    // A gap points to the end of m_groups and is skipped.
    if (place.group != m_groups.cend())
    {
      groups.push_back(copyOf(place.group->second));
    }
  }
}

GroupedSubscriptionList::Group GroupedSubscriptionList::getSubscriptionsPerWebsocket(
  const Net::WebSocketProxy& websocket) const
{
  Group subscriptions;
  const auto own = m_byWebsocket.find(websocket);
  if (own != m_byWebsocket.end())
  {
    subscriptions.reserve(own->second.size());
    for (const Member& member : own->second)
    {
      subscriptions.push_back(member.subscription);
    }
  }
  return subscriptions;
}

bool GroupedSubscriptionList::existsSubscriptionForWebsocket(const Net::WebSocketProxy& websocket) const
{
  return m_byWebsocket.count(websocket) != 0;
}

}  // namespace Service
}  // namespace Zuno
