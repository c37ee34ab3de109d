#pragma once

#include <map>
#include <string>
#include <vector>

#include <Poco/SharedPtr.h>

#include "Command/HttpRequest.h"
#include "Command/UrlPath.h"
#include "SubscriptionHandling/GroupedSubscriptionList.h"

namespace Zuno {
namespace Command {
class RequestBase;
class WebSocketRequestObject;
}  // namespace Command

namespace Service {

/// One node of the subscription tree: the root (characteristic 1), a service (3), a resource (7)
/// or an element (0x0FFFFFFF), with the subscriptions whose URL leads exactly here and the
/// nodes of the next level by name. A node knows the names on its way from the root, so that
/// it can be pruned when it is left empty.
///
/// Threads: none of its own; its tree's lock guards every node.
class SubscriptionTreeNode
{
public:
  using Ptr = Poco::SharedPtr<SubscriptionTreeNode>;
  using Children = std::map<std::string, Ptr>;
  using Path = std::vector<std::string>;

  SubscriptionTreeNode(Command::UrlPath::Characteristic characteristic, Path path);

  SubscriptionTreeNode(const SubscriptionTreeNode&) = delete;
  SubscriptionTreeNode& operator=(const SubscriptionTreeNode&) = delete;

  /// Places the subscription below this node, creating the nodes on the way; node is left at
  /// the node it was placed in (or the last one reached).
  bool addChild(const Net::WebSocketProxy& websocket, const Command::WebSocketRequestObject& request,
                SubscriptionObjectPtr& subscription, Ptr& node);
  /// Removes the connection's subscriptions to the URL path below this node (only that one,
  /// when given) and prunes the children left empty on the way; node is left at the last node
  /// visited.
  bool removeChild(const Net::WebSocketProxy& websocket, const Command::UrlPath& path, Ptr& node,
                   GroupedSubscriptionList::Group& removed, const SubscriptionObject* only = nullptr);
  /// Removes all of the connection's subscriptions in this node.
  bool removeByWebsocket(const Net::WebSocketProxy& websocket, GroupedSubscriptionList::Group& removed);
  /// Erases the empty nodes along the path below this node, deepest first.
  void prune(const Path& path, std::size_t depth = 0);

  /// Appends the nodes whose groups a change at the request's URL concerns: this node when the
  /// URL leads here or one level below, then the same in the child on the URL's way.
  void searchNodes(const Command::RequestBase& request, std::vector<const SubscriptionTreeNode*>& nodes) const;
  /// Appends a copy of each group of this node, in key order.
  void getGroupedList(GroupedSubscriptionList::GroupCopies& groups) const { m_subscriptions.getGroupedList(groups); }
  /// Appends a copy of each group of this node that a change writing the named members may
  /// concern (GroupedSubscriptionList::getGroupsWriting).
  void getGroupsWriting(const std::set<std::string>& written, GroupedSubscriptionList::GroupCopies& groups) const
  {
    m_subscriptions.getGroupsWriting(written, groups);
  }
  /// On the root: the connection's subscriptions to the elements of the resource path.
  bool searchElementSubscriptionsPerWebsocketPerResource(const Command::UrlPath& path,
                                                         const Net::WebSocketProxy& websocket,
                                                         GroupedSubscriptionList::Group& out) const;

  GroupedSubscriptionList::Group getNodeSubscriptionsPerWebsocket(const Net::WebSocketProxy& websocket) const;
  const Children& getChildNodeList() const { return m_children; }
  bool hasSubscriptionsForWebsocket(const Net::WebSocketProxy& websocket) const;
  bool isEmpty() const { return m_subscriptions.isEmpty() && m_children.empty(); }
  void clear();
  /// This node and every node below it.
  std::size_t countNodes() const;

  Command::UrlPath::Characteristic getCharacteristic() const { return m_characteristic; }
  const Path& getPath() const { return m_path; }

  /// The level below a node of the characteristic on the URL path's way, and the child's name;
  /// INVALID and an empty name below an element.
  static void getNextTreeLevel(Command::UrlPath::Characteristic characteristic, const Command::UrlPath& path,
                               Command::UrlPath::Characteristic& next, std::string& name);

private:
  Children m_children;
  const Command::UrlPath::Characteristic m_characteristic;
  GroupedSubscriptionList m_subscriptions;
  const Path m_path;
};

}  // namespace Service
}  // namespace Zuno
