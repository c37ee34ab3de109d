/*
 * Keeps subscriptions in a tree whose levels follow a URL path: root, service, resource and
 * element, with each child found by the name its URL gives for that level. addChild and
 * removeChild both go down one level at a time through getNextTreeLevel until they reach the node
 * whose characteristic matches the URL's. addChild creates missing nodes on the way down, and
 * removeChild erases emptied children on the way back up. prune does the same clean-up along a
 * node's stored path. searchNodes and searchElementSubscriptionsPerWebsocketPerResource only read
 * the tree.
 */
#include "SubscriptionHandling/SubscriptionTreeNode.h"

#include "Command/RequestBase.h"
#include "Command/WebSocketRequestObject.h"
#include "Logging/Log.h"

namespace Zuno {
namespace Service {

SubscriptionTreeNode::SubscriptionTreeNode(Command::UrlPath::Characteristic characteristic, Path path)
  : m_characteristic(characteristic), m_path(std::move(path))
{
}

// The child's name is the URL's component for the next level. For example, a ROOT node and the
// path svc/res/id give SERVICE and "svc", and a SERVICE node gives RESOURCE and "res".
void SubscriptionTreeNode::getNextTreeLevel(Command::UrlPath::Characteristic characteristic,
                                            const Command::UrlPath& path, Command::UrlPath::Characteristic& next,
                                            std::string& name)
{
  switch (characteristic)
  {
    case Command::UrlPath::ROOT:
      next = Command::UrlPath::SERVICE;
      name = path.getService();
      break;
    case Command::UrlPath::SERVICE:
      next = Command::UrlPath::RESOURCE;
      name = path.getResource();
      break;
    case Command::UrlPath::RESOURCE:
      next = Command::UrlPath::ELEMENT;
      name = path.getElement();
      break;
    default:
      next = Command::UrlPath::INVALID;
      name.clear();
      break;
  }
}

bool SubscriptionTreeNode::addChild(const Net::WebSocketProxy& websocket,
                                    const Command::WebSocketRequestObject& request, SubscriptionObjectPtr& subscription,
                                    Ptr& node)
{
  const Command::UrlPath& path = request.getUrlPath();
  if (path.getCharacteristic() == Command::UrlPath::INVALID)
  {
    ZUNO_LOG_ERROR << "invalid characteristic in url path" << '\n';
    return false;
  }
  // Stops at the level the URL ends at, so a resource URL is held in the resource node and not in
  // its elements.
  if (path.getCharacteristic() == m_characteristic)
  {
    ZUNO_LOG_TRACE << "add subscription to tree" << '\n';
    return m_subscriptions.addSubscription(subscription);
  }
  Command::UrlPath::Characteristic next = Command::UrlPath::INVALID;
  std::string name;
  getNextTreeLevel(m_characteristic, path, next, name);
  // Reached only when this node has no level below it but the URL goes on, so nothing can be
  // placed.
  if (next == Command::UrlPath::INVALID)
  {
    ZUNO_LOG_ERROR << "cannot get next level in function: " << "addChild" << '\n';
    return false;
  }
  // operator[] inserts a null Ptr for a new name, which is filled just below. The child's path is
  // this node's path plus the name, so {"svc"} and "res" give {"svc","res"}.
  Ptr& child = m_children[name];
  if (child.isNull())
  {
    Path childPath = m_path;
    childPath.push_back(name);
    child = new SubscriptionTreeNode(next, std::move(childPath));
  }
  // node is overwritten at each level, so after the recursion it holds the deepest node reached.
  // At the matching level it is left as the parent set it.
  node = child;
  return node->addChild(websocket, request, subscription, node);
}

bool SubscriptionTreeNode::removeChild(const Net::WebSocketProxy& websocket, const Command::UrlPath& path, Ptr& node,
                                       GroupedSubscriptionList::Group& removed, const SubscriptionObject* only)
{
  // With only, just that subscription object is removed; without it, every subscription the
  // connection has to this path is removed.
  if (path.getCharacteristic() == m_characteristic)
  {
    return only == nullptr ? m_subscriptions.removeSubscription(websocket, path, removed)
                           : m_subscriptions.removeSubscription(*only, removed);
  }
  Command::UrlPath::Characteristic next = Command::UrlPath::INVALID;
  std::string name;
  getNextTreeLevel(m_characteristic, path, next, name);
  const auto found = m_children.find(name);
  // No node on the way means nothing is subscribed there; removed is left as it was.
  if (found == m_children.end())
  {
    return false;
  }
  // A local share, so the child is not destroyed while it is still in use when its map entry is
  // erased below.
  Ptr child = found->second;
  node = child;
  const bool result = child->removeChild(websocket, path, node, removed, only);
  // Erased on the way back up, deepest first, so a chain kept only for the removed subscription
  // goes away. The node this is called on is never erased here.
  if (child->isEmpty())
  {
    m_children.erase(name);
  }
  return result;
}

// Only this node's own list is touched; a node emptied here stays until prune or removeChild
// reaches it.
bool SubscriptionTreeNode::removeByWebsocket(const Net::WebSocketProxy& websocket,
                                             GroupedSubscriptionList::Group& removed)
{
  return m_subscriptions.removeByWebsocket(websocket, removed);
}

void SubscriptionTreeNode::prune(const Path& path, std::size_t depth)
{
  // depth indexes the stored path. From the root, {"svc","res"} looks up "svc" at depth 0 and
  // "res" at depth 1, then stops at depth 2.
  if (depth >= path.size())
  {
    return;
  }
  const auto found = m_children.find(path[depth]);
  if (found == m_children.end())
  {
    return;
  }
  found->second->prune(path, depth + 1);
  // Checked after the child's own pruning, so ancestors left empty go too; a node with other
  // children or subscriptions stays.
  if (found->second->isEmpty())
  {
    m_children.erase(found);
  }
}

void SubscriptionTreeNode::searchNodes(const Command::RequestBase& request,
                                       std::vector<const SubscriptionTreeNode*>& nodes) const
{
  const Command::UrlPath& path = request.getUrlPath();
  Command::UrlPath::Characteristic next = Command::UrlPath::INVALID;
  std::string name;
  getNextTreeLevel(m_characteristic, path, next, name);
  // Collects the node the URL ends at and its parent. For an element URL, the resource node and
  // then the element node are appended; for a resource URL, the service node and then the resource
  // node.
  if (m_characteristic == path.getCharacteristic() || next == path.getCharacteristic())
  {
    nodes.push_back(this);
  }
  const auto found = m_children.find(name);
  if (found != m_children.end())
  {
    found->second->searchNodes(request, nodes);
  }
}

bool SubscriptionTreeNode::searchElementSubscriptionsPerWebsocketPerResource(const Command::UrlPath& path,
                                                                             const Net::WebSocketProxy& websocket,
                                                                             GroupedSubscriptionList::Group& out) const
{
  // Cleared first, so out is empty whenever false is returned.
  out.clear();
  if (m_characteristic != Command::UrlPath::ROOT)
  {
    ZUNO_LOG_ERROR << "Wrong entry level to get element subscriptions per websocket per resource" << '\n';
    return false;
  }
  if (path.getCharacteristic() != Command::UrlPath::RESOURCE)
  {
    ZUNO_LOG_ERROR << "Wrong URL characteristic to get elem subscriptions per websocket per resource " << '\n';
    return false;
  }
  const auto service = m_children.find(path.getService());
  if (service == m_children.end())
  {
    ZUNO_LOG_ERROR << "searchElementSubscriptionsPerWebsocketPerResource" << " no service found" << '\n';
    return false;
  }
  const Children& resources = service->second->getChildNodeList();
  const auto resource = resources.find(path.getResource());
  if (resource == resources.end())
  {
    ZUNO_LOG_ERROR << "searchElementSubscriptionsPerWebsocketPerResource" << " no resource found" << '\n';
    return false;
  }
  // In element-name order; the resource node's own subscriptions are not included.
  for (const auto& element : resource->second->getChildNodeList())
  {
    const GroupedSubscriptionList::Group subscriptions = element.second->getNodeSubscriptionsPerWebsocket(websocket);
    out.insert(out.end(), subscriptions.begin(), subscriptions.end());
  }
  return true;
}

GroupedSubscriptionList::Group SubscriptionTreeNode::getNodeSubscriptionsPerWebsocket(
  const Net::WebSocketProxy& websocket) const
{
  return m_subscriptions.getSubscriptionsPerWebsocket(websocket);
}

bool SubscriptionTreeNode::hasSubscriptionsForWebsocket(const Net::WebSocketProxy& websocket) const
{
  return m_subscriptions.existsSubscriptionForWebsocket(websocket);
}

void SubscriptionTreeNode::clear()
{
  // Only the subtree and this node's list go; the node keeps its characteristic and path.
  m_children.clear();
  m_subscriptions.clear();
}

std::size_t SubscriptionTreeNode::countNodes() const
{
  // Counts this node, so a root with one service that holds one resource gives 3.
  std::size_t count = 1;
  for (const auto& child : m_children)
  {
    count += child.second->countNodes();
  }
  return count;
}

}  // namespace Service
}  // namespace Zuno
