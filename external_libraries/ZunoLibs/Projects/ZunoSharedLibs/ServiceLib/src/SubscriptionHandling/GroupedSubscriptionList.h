#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "SubscriptionHandling/SubscriptionObject.h"

namespace Zuno {
namespace Command {
class UrlPath;
}

namespace Service {

/// The subscriptions of one tree node, grouped by their URI's path and query, so that equal
/// subscriptions are handled together; each group in the order of adding, never empty.
///
/// A change that writes members finds the groups it may concern through an index: a group that
/// a write concerns only when it names one of certain members (namesConcerning: those it shows,
/// and for a list those it sorts and searches by) is indexed under each of them, and a change
/// that writes none of them does not visit it. The other groups are visited by every change.
///
/// A group's subscriptions are a list that is replaced, never changed, when one comes or goes,
/// so that a group is handed out as a pointer to its list, whatever its size: a change that
/// concerns ten thousand groups copies no subscription. The index keeps each name's groups in a
/// vector in the order they were made (a new group is made last), read in one pass.
///
/// Threads: none of its own; its tree's lock guards it. A list handed out is only read, on any
/// thread, also after the group has changed.
class GroupedSubscriptionList
{
public:
  using Group = std::vector<SubscriptionObjectPtr>;
  using Groups = std::vector<Group>;
  /// The member names of which a write must name one to concern a group, sorted.
  using Names = std::vector<std::string>;
  /// A group as handed out: its subscriptions as they were then (never empty), and its names
  /// where names alone decide whether a write concerns it (null otherwise).
  struct GroupCopy
  {
    std::shared_ptr<const Group> members;
    std::shared_ptr<const Names> names;
  };
  using GroupCopies = std::vector<GroupCopy>;

  /// Appends the subscription to the group of its key; false (and an error line) for null.
  bool addSubscription(const SubscriptionObjectPtr& subscription);
  /// Removes the connection's subscriptions to the URL path's path and fragment (whatever
  /// their query) and appends them to removed; true when there was one.
  bool removeSubscription(const Net::WebSocketProxy& websocket, const Command::UrlPath& path, Group& removed);
  /// The same for all of the connection's subscriptions.
  bool removeByWebsocket(const Net::WebSocketProxy& websocket, Group& removed);

  /// Appends a copy of each group, in key order.
  void getGroupedList(Groups& groups) const;
  void getGroupedList(GroupCopies& groups) const;
  /// Appends each group that a change writing (only) the named members may concern: every group
  /// but those indexed under none of the names; in the order the groups were made.
  void getGroupsWriting(const std::set<std::string>& written, GroupCopies& groups) const;
  /// The connection's subscriptions, group by group in key order.
  Group getSubscriptionsPerWebsocket(const Net::WebSocketProxy& websocket) const;
  bool existsSubscriptionForWebsocket(const Net::WebSocketProxy& websocket) const;
  bool isEmpty() const { return m_groups.empty(); }
  void clear();

private:
  struct Stored
  {
    std::shared_ptr<const Group> members;
    std::shared_ptr<const Names> names;
    /// Counts the groups made: orders the index's places by an integer, not by the long keys.
    std::uint64_t made = 0;
  };
  using Map = std::map<std::string, Stored>;
  struct ByMade
  {
    bool operator()(Map::const_iterator a, Map::const_iterator b) const { return a->second.made < b->second.made; }
  };
  /// Groups in the order they were made.
  using Places = std::vector<Map::const_iterator>;

  bool removeSubscriptions(Group& removed, const Net::WebSocketProxy& websocket, const Command::UrlPath* path);
  void index(Map::iterator group);
  void unindex(Map::iterator group);
  static void erasePlace(Places& places, Map::const_iterator group);
  static GroupCopy copyOf(const Stored& group) { return GroupCopy{group.members, group.names}; }

  Map m_groups;
  std::uint64_t m_made = 0;
  /// The groups with names, by each of their names.
  std::map<std::string, Places> m_byName;
  /// The other groups, which every change visits.
  Places m_unindexed;
};

}  // namespace Service
}  // namespace Zuno
