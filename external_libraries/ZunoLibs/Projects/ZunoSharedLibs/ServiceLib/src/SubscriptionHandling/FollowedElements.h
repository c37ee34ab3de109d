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
/// A subscription of the connection to the very event a list would make (the element's URL with
/// the list's "$fields", "$expand" and fragment) that autosubscribe did not make, or no longer
/// records (the client's own, or one a list left to it), counts as that element subscribed: the
/// list makes no second one and never takes it back. One the list made and the client subscribed
/// again itself is given up for the client's. One whose URL a run of autosubscribe is subscribing
/// (its claim), stored before made records it, is that run's and not counted.
///
/// What no list follows any more is taken back in the step that decides it (going back): its
/// manager ends it and acknowledges it under its lock, and from then on it is not followed again
/// nor counted as the client's, so that a list that lists its element makes a new subscription,
/// acknowledged after that "unsubscribe".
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
    /// Element subscriptions going back: no list follows them any more, or their element's
    /// deletion ended them and the list lists them again (their URLs are then in missing, to be
    /// subscribed anew after they are taken back).
    GroupedSubscriptionList::Group takenBack;
    /// The list lists an element URL, not followed yet, that another run of autosubscribe of its
    /// connection is subscribing (claimed): it is to be compared again once that run is over, to
    /// follow what the run made.
    bool metClaims = false;
  };

  /// Compares the element URLs the list lists (listed; loaded after the change numbered
  /// listedAfter) with its connection's element subscriptions of the list's fragment (existing):
  /// the list follows, from now on, each made by autosubscribe whose URL it lists (one going
  /// back aside) and counts each of the client's own whose URL it lists, and gives up those it
  /// followed and lists no more or the client subscribed itself. A listed URL that another run of
  /// the connection is subscribing (claimed) and that the list does not follow yet is neither
  /// missing nor the client's own (a subscription of it not recorded yet is that run's, about to
  /// be recorded by made): the list follows it at a later comparison (metClaims).
  void compare(const SubscriptionObject& list, const GroupedSubscriptionList::Group& existing,
               std::vector<std::string> listed, std::uint64_t listedAfter, const std::multiset<std::string>& claimed,
               Comparison& out);
  /// Records the element subscription that the list made.
  void made(const SubscriptionObject& list, const SubscriptionObjectPtr& element);
  /// For the deletion numbered change of its element: records that it ended the element
  /// subscription when autosubscribe made it (true).
  bool end(const SubscriptionObject& element, std::uint64_t change);
  /// The list, unsubscribed with its elements, gives up those it follows (of them only those
  /// whose URL the page lists, when a page is given); those no other list follows go back and
  /// are appended to takenBack.
  void giveUpAll(const SubscriptionObject& list, const std::vector<std::string>* page,
                 GroupedSubscriptionList::Group& takenBack);
  /// Forgets the subscription as it is removed: as an element subscription, its record; as a
  /// list, what it followed, of which those no other list follows become ordinary element
  /// subscriptions, and those the deletion of their element ended go back and are appended to
  /// takenBack (only a list's turn would have taken them back).
  void forget(const SubscriptionObject& subscription, GroupedSubscriptionList::Group& takenBack);
  /// Whether the client has, or will have, an "unsubscribe" of the element subscription:
  /// autosubscribe made it and it is going back or ended with its element.
  bool isLeaving(const SubscriptionObject& element) const;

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
    /// Its take-back is decided: no list follows it again.
    bool goingBack = false;
  };

  /// The list no longer follows the element; whether none does now.
  bool giveUp(const SubscriptionObject* list, Record& record);
  /// The list gives the element up; the element goes back, into takenBack, when no list
  /// follows it now.
  void giveUp(const SubscriptionObject* list, Record& record, GroupedSubscriptionList::Group& takenBack);
  /// The element goes back, given up by every list that follows it.
  void goBack(Record& record, GroupedSubscriptionList::Group& takenBack);

  std::map<const SubscriptionObject*, Record> m_records;
  /// What each list follows.
  std::map<const SubscriptionObject*, std::set<const SubscriptionObject*>> m_followed;
};

}  // namespace Service
}  // namespace Zuno
