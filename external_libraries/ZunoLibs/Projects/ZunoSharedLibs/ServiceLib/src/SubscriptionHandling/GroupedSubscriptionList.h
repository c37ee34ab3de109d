#pragma once

#include <map>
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
/// Threads: none of its own; its tree's lock guards it.
class GroupedSubscriptionList
{
public:
  using Group = std::vector<SubscriptionObjectPtr>;
  using Groups = std::vector<Group>;

  /// Appends the subscription to the group of its key; false (and an error line) for null.
  bool addSubscription(const SubscriptionObjectPtr& subscription);
  /// Removes the connection's subscriptions to the URL path's path and fragment (whatever
  /// their query) and appends them to removed; true when there was one.
  bool removeSubscription(const Net::WebSocketProxy& websocket, const Command::UrlPath& path, Group& removed);
  /// The same for all of the connection's subscriptions.
  bool removeByWebsocket(const Net::WebSocketProxy& websocket, Group& removed);
  bool internal_removeSubscriptions(Group& removed, const Net::WebSocketProxy& websocket, const Command::UrlPath* path);

  /// Appends a copy of each group, in key order.
  void getGroupedList(Groups& groups) const;
  /// The connection's subscriptions, group by group in key order.
  Group getSubscriptionsPerWebsocket(const Net::WebSocketProxy& websocket) const;
  bool existsSubscriptionForWebsocket(const Net::WebSocketProxy& websocket) const;
  bool isEmpty() const { return m_groups.empty(); }
  void clear() { m_groups.clear(); }

private:
  std::map<std::string, Group> m_groups;
};

}  // namespace Service
}  // namespace Zuno
