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
/// A group is handed out as a pointer to its list of subscriptions, whatever its size, so that a
/// change that concerns ten thousand groups copies no subscription; a list once handed out is
/// never changed (it may still be read), and the next subscribe or unsubscribe of its group
/// makes a new one. So a group costs one copy of its list per change that handed it out, and a
/// subscribe or unsubscribe in between works on the list in place. The index keeps each name's
/// groups in a vector in the order they were made (a new group is made last), read in one pass;
/// a group that goes is found there by its number and left as a gap, passed over by the readers,
/// until gaps are half of its vector, which is then closed up in one pass.
///
/// A removal costs what it removes, not the node's groups nor the rest of its group: each
/// connection's subscriptions are kept apart, in the order they were added, each with its group
/// and the number it was given when added; a group keeps those numbers beside its list, in the
/// same (ascending) order, so that a subscription is found there by a binary search. A removal
/// leaves a gap in the list, closed up in one pass, keeping the order, once gaps are half of it
/// or when the list is handed out (a list handed out has none). So a close costs what the
/// connection holds and, in each group it is in, at most one copy of the list (if it was handed
/// out) and one closing up, however many of the group's subscriptions it held; one unsubscribe
/// by path or by identity passes over none of its group.
///
/// Threads: none of its own; its tree's lock guards it, also where handing out a group closes
/// up its gaps. A list handed out is only read, on any thread, also after the group has changed.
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
  /// Removes that one subscription, not another of its connection to the same URL, and appends
  /// it to removed; true when it was here.
  bool removeSubscription(const SubscriptionObject& subscription, Group& removed);
  /// The same for all of the connection's subscriptions.
  bool removeByWebsocket(const Net::WebSocketProxy& websocket, Group& removed);

  /// Appends a copy of each group, in key order.
  void getGroupedList(Groups& groups) const;
  void getGroupedList(GroupCopies& groups) const;
  /// Appends each group that a change writing (only) the named members may concern: every group
  /// but those indexed under none of the names; in the order the groups were made.
  void getGroupsWriting(const std::set<std::string>& written, GroupCopies& groups) const;
  /// The connection's subscriptions, in the order they were added.
  Group getSubscriptionsPerWebsocket(const Net::WebSocketProxy& websocket) const;
  bool existsSubscriptionForWebsocket(const Net::WebSocketProxy& websocket) const;
  bool isEmpty() const { return m_groups.empty(); }
  void clear();

private:
  struct Stored
  {
    /// Its subscriptions in the order they were added; one removed leaves a gap (null) until
    /// the list is closed up.
    std::shared_ptr<Group> members;
    /// The number each of members was given when added, place by place: ascending.
    mutable std::vector<std::uint64_t> added;
    mutable std::size_t gaps = 0;
    std::shared_ptr<const Names> names;
    /// Counts the groups made: orders the index's places by an integer, not by the long keys.
    std::uint64_t made = 0;
    /// Its list was handed out since it was made: it is not changed any more.
    mutable bool handedOut = false;
  };
  using Map = std::map<std::string, Stored>;
  /// A group in the index, with its number, so that the index is ordered and searched without
  /// reading the groups; a gap (the group has gone) points to the end of the groups.
  struct Place
  {
    std::uint64_t made;
    Map::const_iterator group;

    bool operator<(const Place& other) const { return made < other.made; }
    bool operator==(const Place& other) const { return made == other.made; }
  };
  /// Groups in the order they were made.
  using Places = std::vector<Place>;
  /// One list of the index and its gaps.
  struct Indexed
  {
    Places places;
    std::size_t gaps = 0;
  };
  /// A subscription as its connection keeps it: with its group and its number there.
  struct Member
  {
    SubscriptionObjectPtr subscription;
    Map::iterator group;
    std::uint64_t added;
  };
  /// What a connection has here, in the order it was added.
  using Members = std::vector<Member>;

  /// Takes the subscriptions out of their groups into removed, in their order; the connection's
  /// own list is left to the caller.
  void takeOut(const Members& gone, Group& removed);
  void index(Map::iterator group);
  /// Takes the groups, in the order they were made, out of the index.
  void unindex(const Places& gone);
  /// Leaves a gap for the group in the index list, closing the list up once gaps are half of it;
  /// whether the list is empty now.
  bool leave(Indexed& indexed, const Place& place);
  /// The group's list, to be changed: a new one if the one it has was handed out.
  static Group& changeable(Stored& group);
  /// Closes up the gaps of the group's list (never handed out while it has gaps) in one pass.
  static void closeUp(const Stored& group);
  static GroupCopy copyOf(const Stored& group);

  Map m_groups;
  std::uint64_t m_made = 0;
  /// Counts the subscriptions added.
  std::uint64_t m_added = 0;
  /// The groups with names, by each of their names.
  std::map<std::string, Indexed> m_byName;
  /// The other groups, which every change visits.
  Indexed m_unindexed;
  /// Each connection's subscriptions here, in the order they were added (a group holds them).
  std::map<Net::WebSocketProxy, Members> m_byWebsocket;
};

}  // namespace Service
}  // namespace Zuno
