/*
 * Keeps WebSocket subscriptions in a node tree under m_root and, in step with it, a per-connection
 * account in m_websocketMap, both changed only under m_mutex. add places a subscription through
 * the root node and then records the node it reached for the connection. The removals work the
 * same way: they take the connection's subscriptions out of the tree, append them to the caller's
 * list, and take them off that connection's account. Searches walk from the root to the nodes that
 * the changes reach and copy those nodes' groups, so callers use the copies after the lock is
 * released.
 */
#include "SubscriptionHandling/SubscriptionTree.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>

#include "Command/WebSocketRequestObject.h"
#include "Logging/Log.h"

namespace Zuno {
namespace Service {

// The root has the ROOT characteristic and an empty path, and every walk in this file starts from
// it.
SubscriptionTree::SubscriptionTree()
  : m_root(new SubscriptionTreeNode(Command::UrlPath::ROOT, SubscriptionTreeNode::Path()))
{
}

SubscriptionTree::~SubscriptionTree()
{
  ZUNO_LOG_TRACE << "dtor Subscription tree" << '\n';
}

bool SubscriptionTree::add(const Net::WebSocketProxy& websocket, const Command::WebSocketRequestObject& request,
                           SubscriptionObjectPtr& subscription)
{
  qev::MutexLock lock(m_mutex);
  SubscriptionTreeNode::Ptr node = m_root;
  // node goes in as the root and comes back as the node that addChild reached: where the
  // subscription went, or where placement stopped.
  const bool added = m_root->addChild(websocket, request, subscription, node);
  if (!added)
  {
    // Nodes made on the way to a place that failed would stay empty for good.
    if (!node.isNull())
    {
      // Pruning along that node's path drops the nodes that this failed attempt created.
      m_root->prune(node->getPath());
    }
    return false;
  }
  // After a successful add, a null node is only logged: the connection's account is not updated,
  // yet true is returned.
  if (node.isNull())
  {
    ZUNO_LOG_ERROR << "Missing node pointer after adding subscription!" << '\n';
  }
  else
  {
    addToWebsocketMap(websocket, node, *subscription);
  }
  return true;
}

bool SubscriptionTree::remove(const Net::WebSocketProxy& websocket, const Command::WebSocketRequestObject& request,
                              GroupedSubscriptionList::Group& removed)
{
  return remove(websocket, request.getUrlPath(), removed);
}

bool SubscriptionTree::remove(const Net::WebSocketProxy& websocket, const Command::UrlPath& path,
                              GroupedSubscriptionList::Group& removed)
{
  return removeAt(websocket, path, removed, nullptr);
}

bool SubscriptionTree::remove(const SubscriptionObject& subscription, GroupedSubscriptionList::Group& removed)
{
  // Passing the object itself as only limits the removal to it, using its own connection and path.
  return removeAt(subscription.getWebSocket(), subscription.getUrlPath(), removed, &subscription);
}

bool SubscriptionTree::removeAt(const Net::WebSocketProxy& websocket, const Command::UrlPath& path,
                                GroupedSubscriptionList::Group& removed, const SubscriptionObject* only)
{
  qev::MutexLock lock(m_mutex);
  // removed may already hold entries from earlier calls, so only those appended from here on
  // count. For example, with 2 entries before and 3 appended, the account is reduced by 3.
  const std::size_t before = removed.size();
  SubscriptionTreeNode::Ptr node = m_root;
  const bool result = m_root->removeChild(websocket, path, node, removed, only);
  if (result)
  {
    if (node.isNull())
    {
      ZUNO_LOG_ERROR << "Missing node pointer after removing subscription!" << '\n';
    }
    else
    {
      removeFromWebsocketMap(websocket, node, removed, before);
    }
  }
  return result;
}

bool SubscriptionTree::remove(const Net::WebSocketProxy& websocket, GroupedSubscriptionList::Group& removed)
{
  qev::MutexLock lock(m_mutex);
  const auto found = m_websocketMap.find(websocket);
  if (found == m_websocketMap.end())
  {
    ZUNO_LOG_DEBUG << "Websocket not found in websocket map!" << '\n';
    return false;
  }
  // The node list is copied before the entry is erased, because erasing destroys the vector that
  // the loop reads.
  const std::vector<SubscriptionTreeNode::Ptr> nodes = found->second.nodes;
  m_websocketMap.erase(found);
  bool result = false;
  for (SubscriptionTreeNode::Ptr node : nodes)
  {
    // removeByWebsocket is called before the ||, so every node gives up the connection's
    // subscriptions even after result is already true.
    result = node->removeByWebsocket(websocket, removed) || result;
  }
  // Pruning runs only once every node has been emptied of this connection's subscriptions.
  for (const SubscriptionTreeNode::Ptr& node : nodes)
  {
    if (node->isEmpty())
    {
      m_root->prune(node->getPath());
    }
  }
  return result;
}

bool SubscriptionTree::searchSubscriptions(Command::HttpRequest::RequestType type, const Command::RequestBase& request,
                                           GroupedSubscriptionList::Groups& groups) const
{
  std::vector<ConcernedNode> nodes;
  // An empty Selector leaves each node's selection at ALL, so every group of each reached node is
  // copied.
  searchSubscriptions({&request}, Selector(), nodes);
  for (ConcernedNode& node : nodes)
  {
    for (GroupedSubscriptionList::GroupCopy& group : node.groups)
    {
      groups.push_back(*group.members);
    }
  }
  return true;
}

void SubscriptionTree::searchSubscriptions(const std::vector<const Command::RequestBase*>& requests,
                                           const Selector& selector, std::vector<ConcernedNode>& nodes) const
{
  std::vector<const SubscriptionTreeNode*> reached;
  std::vector<const SubscriptionTreeNode*> found;
  std::unordered_map<const SubscriptionTreeNode*, std::size_t> places;
  // This call's entries begin at first. found[i - first] is the tree node for nodes[i].
  const std::size_t first = nodes.size();
  qev::MutexLock lock(m_mutex);
  for (std::size_t change = 0; change < requests.size(); ++change)
  {
    reached.clear();
    m_root->searchNodes(*requests[change], reached);
    for (const SubscriptionTreeNode* node : reached)
    {
      // A node that several changes reach gets one entry. For example, if changes 0 and 2 both
      // reach node N, N's entry has changes {0, 2}.
      const auto place = places.emplace(node, nodes.size());
      if (place.second)
      {
        nodes.emplace_back();
        nodes.back().characteristic = node->getCharacteristic();
        found.push_back(node);
      }
      nodes[place.first->second].changes.push_back(change);
    }
  }
  // The groups are copied once every change has reached its nodes: what a node's selection
  // says depends on all of them.
  Selection selection;
  for (std::size_t index = first; index < nodes.size(); ++index)
  {
    ConcernedNode& node = nodes[index];
    // The selection is reset for each node, so an earlier node's written set does not carry over.
    selection = Selection();
    if (selector)
    {
      selector(node.characteristic, node.changes, selection);
    }
    const SubscriptionTreeNode& treeNode = *found[index - first];
    // With NONE, neither branch runs and the node's groups stay empty.
    if (selection.kind == Selection::WRITING)
    {
      treeNode.getGroupsWriting(selection.written, node.groups);
    }
    else if (selection.kind == Selection::ALL)
    {
      treeNode.getGroupedList(node.groups);
    }
  }
}

bool SubscriptionTree::getElementSubscriptionsPerWebsocket(const Command::UrlPath& path,
                                                           const Net::WebSocketProxy& websocket,
                                                           GroupedSubscriptionList::Group& out) const
{
  qev::MutexLock lock(m_mutex);
  return m_root->searchElementSubscriptionsPerWebsocketPerResource(path, websocket, out);
}

void SubscriptionTree::getSubscriptionsPerWebsocket(const Command::UrlPath& path, const Net::WebSocketProxy& websocket,
                                                    GroupedSubscriptionList::Group& out) const
{
  qev::MutexLock lock(m_mutex);
  const SubscriptionTreeNode* node = m_root.get();
  // Descends one level per step until the node's characteristic matches the path's, for instance
  // root, then service, then resource.
  while (node->getCharacteristic() != path.getCharacteristic())
  {
    Command::UrlPath::Characteristic next = Command::UrlPath::INVALID;
    std::string name;
    SubscriptionTreeNode::getNextTreeLevel(node->getCharacteristic(), path, next, name);
    const auto child = node->getChildNodeList().find(name);
    // If the next level is invalid or no child has that name, nothing is subscribed at the path,
    // and out is cleared.
    if (next == Command::UrlPath::INVALID || child == node->getChildNodeList().end())
    {
      out.clear();
      return;
    }
    node = child->second.get();
  }
  out = node->getNodeSubscriptionsPerWebsocket(websocket);
}

// The count comes from the connection accounts, not from a walk of the tree.
Poco::UInt32 SubscriptionTree::getSubscriptionCount() const
{
  qev::MutexLock lock(m_mutex);
  Poco::UInt32 count = 0;
  for (const auto& entry : m_websocketMap)
  {
    count += entry.second.count;
  }
  return count;
}

Poco::UInt32 SubscriptionTree::getSubscriptionCountPerWebsocket(const Net::WebSocketProxy& websocket) const
{
  qev::MutexLock lock(m_mutex);
  const auto found = m_websocketMap.find(websocket);
  return found == m_websocketMap.end() ? 0 : found->second.count;
}

std::size_t SubscriptionTree::getEventBytesPerWebsocket(const Net::WebSocketProxy& websocket) const
{
  qev::MutexLock lock(m_mutex);
  const auto found = m_websocketMap.find(websocket);
  return found == m_websocketMap.end() ? 0 : found->second.eventBytes;
}

std::size_t SubscriptionTree::getNodeCount() const
{
  qev::MutexLock lock(m_mutex);
  return m_root->countNodes();
}

void SubscriptionTree::clear()
{
  qev::MutexLock lock(m_mutex);
  m_root->clear();
}

void SubscriptionTree::addToWebsocketMap(const Net::WebSocketProxy& websocket, SubscriptionTreeNode::Ptr node,
                                         const SubscriptionObject& subscription)
{
  // operator[] creates the connection's entry with its first subscription. A node is listed once,
  // however many of the connection's subscriptions it holds.
  WebsocketSubscriptionMapEntry& entry = m_websocketMap[websocket];
  if (std::find(entry.nodes.begin(), entry.nodes.end(), node) == entry.nodes.end())
  {
    entry.nodes.push_back(node);
  }
  ++entry.count;
  entry.eventBytes += subscription.getEventBytes();
}

void SubscriptionTree::removeFromWebsocketMap(const Net::WebSocketProxy& websocket, SubscriptionTreeNode::Ptr node,
                                              const GroupedSubscriptionList::Group& removed, std::size_t first)
{
  const auto found = m_websocketMap.find(websocket);
  if (found == m_websocketMap.end())
  {
    ZUNO_LOG_ERROR << "Websocket not found in websocket map!" << '\n';
    return;
  }
  WebsocketSubscriptionMapEntry& entry = found->second;
  const auto place = std::find(entry.nodes.begin(), entry.nodes.end(), node);
  if (place == entry.nodes.end())
  {
    // If the node is not listed for the connection, neither the count nor the bytes are reduced.
    return;
  }
  const Poco::UInt32 count = static_cast<Poco::UInt32>(removed.size() - first);
  std::size_t bytes = 0;
  for (std::size_t i = first; i < removed.size(); ++i)
  {
    bytes += removed[i]->getEventBytes();
  }
  // The subtraction stops at zero: a count of 2 with 3 removed gives 0, not a wrapped value.
  entry.count = count >= entry.count ? 0 : entry.count - count;
  entry.eventBytes = bytes >= entry.eventBytes ? 0 : entry.eventBytes - bytes;
  // The node stays listed while the connection still has subscriptions in it (to the same
  // path with another fragment), so that its closing still finds them.
  if (!node->hasSubscriptionsForWebsocket(websocket))
  {
    entry.nodes.erase(place);
  }
  // The entry goes once its count reaches zero, together with any nodes still listed in it.
  if (entry.count == 0)
  {
    m_websocketMap.erase(found);
  }
}

}  // namespace Service
}  // namespace Zuno
