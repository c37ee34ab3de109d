#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <Poco/Types.h>

#include "SubscriptionHandling/SubscriptionTreeNode.h"
#include "ThreadSafety/Mutex.h"

namespace Zuno {
namespace Service {

/// The WebSocket subscriptions of one subscription manager, by the URL they subscribe to (a
/// tree of root, services, resources and elements) and by connection (the nodes a connection
/// has subscriptions in, and how many it has). A change finds the groups of subscriptions it
/// concerns along one path from the root; a closing connection finds its subscriptions through
/// its nodes. Nodes left empty by a removal are pruned, so the tree does not grow with the
/// element ids that came and went.
///
/// Threads: none of its own; called on the threads of the manager's callers (WebSocket
/// requests and change reports). m_mutex guards the nodes and the connection map for every
/// operation; nothing is called under it but reads of a subscription's immutable URI, criteria
/// and connection handle, and a search's selector, which only computes. Groups are handed out as
/// copies, to be used after the lock is released.
class SubscriptionTree
{
public:
  /// Where one connection's subscriptions are: the nodes it has subscriptions in (each once,
  /// in order of first use), their number and the bytes of their events.
  struct WebsocketSubscriptionMapEntry
  {
    std::vector<SubscriptionTreeNode::Ptr> nodes;
    Poco::UInt32 count = 0;
    std::size_t eventBytes = 0;
  };

  /// The groups of one node that a batch of changes may concern, the changes that reach the
  /// node (their places in the batch, ascending) and the node's level.
  struct ConcernedNode
  {
    GroupedSubscriptionList::GroupCopies groups;
    std::vector<std::size_t> changes;
    Command::UrlPath::Characteristic characteristic = Command::UrlPath::INVALID;
  };
  /// Which groups of a node the changes reaching it may concern: all of them, none, or those
  /// that a change writing the named members may concern (GroupedSubscriptionList::
  /// getGroupsWriting).
  struct Selection
  {
    enum Kind
    {
      ALL,
      NONE,
      WRITING
    } kind = ALL;
    std::set<std::string> written;
  };
  /// Tells the selection of a node of the characteristic from the changes reaching it; called
  /// once for each node handed out, in their order, with the tree's lock held, so it only
  /// computes.
  using Selector = std::function<void(Command::UrlPath::Characteristic characteristic,
                                      const std::vector<std::size_t>& changes, Selection& selection)>;

  SubscriptionTree();
  ~SubscriptionTree();

  SubscriptionTree(const SubscriptionTree&) = delete;
  SubscriptionTree& operator=(const SubscriptionTree&) = delete;

  /// Places the subscription at the request's URL path and counts it for the connection;
  /// false (and no node left behind) when the path cannot be placed.
  bool add(const Net::WebSocketProxy& websocket, const Command::WebSocketRequestObject& request,
           SubscriptionObjectPtr& subscription) QEV_EXCLUDES(m_mutex);
  /// Removes the connection's subscriptions to the URL path (whatever their query) into removed.
  bool remove(const Net::WebSocketProxy& websocket, const Command::WebSocketRequestObject& request,
              GroupedSubscriptionList::Group& removed) QEV_EXCLUDES(m_mutex);
  bool remove(const Net::WebSocketProxy& websocket, const Command::UrlPath& path,
              GroupedSubscriptionList::Group& removed) QEV_EXCLUDES(m_mutex);
  /// Removes that one subscription, not another of its connection to the same URL, into removed;
  /// false when it was not stored.
  bool remove(const SubscriptionObject& subscription, GroupedSubscriptionList::Group& removed) QEV_EXCLUDES(m_mutex);
  /// Removes every subscription of the connection into removed and prunes its empty nodes.
  bool remove(const Net::WebSocketProxy& websocket, GroupedSubscriptionList::Group& removed) QEV_EXCLUDES(m_mutex);

  /// Appends the groups a change at the request's URL concerns: those of the node it leads to
  /// and of the node one level up. Always true.
  bool searchSubscriptions(Command::HttpRequest::RequestType type, const Command::RequestBase& request,
                           GroupedSubscriptionList::Groups& groups) const QEV_EXCLUDES(m_mutex);
  /// Appends, for each node that a change of the batch (the requests' URLs) reaches, the groups
  /// the selector selects and the changes that reach it: each node once, however many of the
  /// changes reach it (the collection of many changed elements), in the order the changes first
  /// reach them; a node whose selection is NONE has no groups. So a change costs the groups it
  /// may concern, not all of its nodes'.
  void searchSubscriptions(const std::vector<const Command::RequestBase*>& requests, const Selector& selector,
                           std::vector<ConcernedNode>& nodes) const QEV_EXCLUDES(m_mutex);
  /// out := the connection's subscriptions to the elements of the resource path.
  bool getElementSubscriptionsPerWebsocket(const Command::UrlPath& path, const Net::WebSocketProxy& websocket,
                                           GroupedSubscriptionList::Group& out) const QEV_EXCLUDES(m_mutex);
  /// out := the connection's subscriptions to the URL path, whatever their query and fragment
  /// (none when nothing is subscribed there).
  void getSubscriptionsPerWebsocket(const Command::UrlPath& path, const Net::WebSocketProxy& websocket,
                                    GroupedSubscriptionList::Group& out) const QEV_EXCLUDES(m_mutex);

  Poco::UInt32 getSubscriptionCount() const QEV_EXCLUDES(m_mutex);
  Poco::UInt32 getSubscriptionCountPerWebsocket(const Net::WebSocketProxy& websocket) const QEV_EXCLUDES(m_mutex);
  /// The sum of SubscriptionRequest::getEventBytes over the connection's subscriptions.
  std::size_t getEventBytesPerWebsocket(const Net::WebSocketProxy& websocket) const QEV_EXCLUDES(m_mutex);
  /// The nodes of the tree, the root included.
  std::size_t getNodeCount() const QEV_EXCLUDES(m_mutex);

  /// Empties the root; the connection map goes with the tree.
  void clear() QEV_EXCLUDES(m_mutex);

private:
  /// remove's work: the connection's subscriptions to the path, or only the one given.
  bool removeAt(const Net::WebSocketProxy& websocket, const Command::UrlPath& path,
                GroupedSubscriptionList::Group& removed, const SubscriptionObject* only) QEV_EXCLUDES(m_mutex);
  void addToWebsocketMap(const Net::WebSocketProxy& websocket, SubscriptionTreeNode::Ptr node,
                         const SubscriptionObject& subscription) QEV_REQUIRES(m_mutex);
  /// Takes the subscriptions of removed from first on off the connection's account.
  void removeFromWebsocketMap(const Net::WebSocketProxy& websocket, SubscriptionTreeNode::Ptr node,
                              const GroupedSubscriptionList::Group& removed, std::size_t first) QEV_REQUIRES(m_mutex);

  /// Created with the tree and never replaced.
  SubscriptionTreeNode::Ptr m_root;
  mutable qev::Mutex m_mutex;
  std::map<Net::WebSocketProxy, WebsocketSubscriptionMapEntry> m_websocketMap QEV_GUARDED_BY(m_mutex);
};

}  // namespace Service
}  // namespace Zuno
