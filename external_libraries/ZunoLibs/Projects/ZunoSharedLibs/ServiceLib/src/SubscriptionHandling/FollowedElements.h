#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <Poco/URI.h>

#include "SubscriptionHandling/GroupedSubscriptionList.h"

namespace Zuno {
namespace Service {

/// The element subscriptions that autosubscribe made, and the lists (collection subscriptions
/// with "autosubscribe") that follow each. A list owns what it follows and gives it up by
/// identity, never by its URL: a client's own subscription of the same element, or another
/// list's of the same URL, is never taken back for it. An element subscription that several
/// lists of a connection follow (their "$fields" and "$expand" alike) is made once and shared:
/// it is taken back once the last of them no longer lists its element, and becomes an ordinary
/// element subscription when the last of them is unsubscribed without its elements.
///
/// An element subscription that its element's deletion ended (end) is not followed on: the first
/// list loaded after the deletion that lists the element again replaces it (it is taken back
/// and subscribed anew), and one that no list follows any more is taken back.
///
/// Threads: none of its own; its manager's lock guards it, and nothing is called under it but
/// reads of a subscription's immutable URI.
class FollowedElements
{
public:
  /// What a list's comparison of the elements it lists with its connection's element
  /// subscriptions found to do, with no lock held.
  struct Comparison
  {
    /// Element URLs to subscribe, for the list.
    std::vector<std::string> missing;
    /// Element subscriptions that no list follows any more: to take back.
    GroupedSubscriptionList::Group stale;
    /// Element subscriptions that their element's deletion ended and that the list lists again:
    /// to take back before their URLs (in missing) are subscribed anew.
    GroupedSubscriptionList::Group replaced;
  };

  /// Compares the element URLs the list lists (listed; loaded after the change numbered
  /// listedAfter) with its connection's element subscriptions of the list's fragment (existing):
  /// the list follows, from now on, each made by autosubscribe whose URL it lists (one that is
  /// being taken back aside), and gives up those it followed and lists no more.
  void compare(const SubscriptionObject& list, const GroupedSubscriptionList::Group& existing,
               std::vector<std::string> listed, std::uint64_t listedAfter, Comparison& out);
  /// Records the element subscription that the list made.
  void made(const SubscriptionObject& list, const SubscriptionObjectPtr& element);
  /// For the deletion numbered change of its element: records that it ended the element
  /// subscription when autosubscribe made it (true).
  bool end(const SubscriptionObject& element, std::uint64_t change);
  /// Forgets the subscription as it is removed: as an element subscription, its record; as a
  /// list, what it followed, of which those no other list follows become ordinary element
  /// subscriptions, and those the deletion of their element ended are appended to ended, to be
  /// taken back (only a list's turn would have).
  void forget(const SubscriptionObject& subscription, GroupedSubscriptionList::Group& ended);

  /// The URL text of an element subscription as lists compare it: path, query and fragment.
  static std::string comparableUri(const Poco::URI& uri) { return uri.getPathEtc(); }

private:
  struct Record
  {
    SubscriptionObjectPtr element;
    /// The lists that follow it; none while it is being taken back.
    std::set<const SubscriptionObject*> lists;
    /// The number of the change that ended it with its element; 0 while it lives.
    std::uint64_t endedBy = 0;
  };

  /// The list no longer follows the element; whether none does now.
  bool giveUp(const SubscriptionObject* list, Record& record);

  std::map<const SubscriptionObject*, Record> m_records;
  /// What each list follows.
  std::map<const SubscriptionObject*, std::set<const SubscriptionObject*>> m_followed;
};

}  // namespace Service
}  // namespace Zuno
