#include "SubscriptionHandling/GroupedSubscriptionList.h"

#include "Command/UrlPath.h"
#include "Logging/Log.h"

namespace Zuno {
namespace Service {

namespace {

bool matches(const SubscriptionObject& subscription, const Net::WebSocketProxy& websocket, const Command::UrlPath* path)
{
  if (!(subscription.getWebSocket() == websocket))
  {
    return false;
  }
  return path == nullptr || (path->getURI().getPath() == subscription.getUri().getPath() &&
                             path->getURI().getFragment() == subscription.getUri().getFragment());
}

}  // namespace

bool GroupedSubscriptionList::addSubscription(const SubscriptionObjectPtr& subscription)
{
  if (subscription.isNull())
  {
    ZUNO_LOG_ERROR << "SubscriptionObjectPtr is null, function: " << "addSubscription" << '\n';
    return false;
  }
  m_groups[subscription->getUri().getPathAndQuery()].push_back(subscription);
  return true;
}

bool GroupedSubscriptionList::removeSubscription(const Net::WebSocketProxy& websocket, const Command::UrlPath& path,
                                                 Group& removed)
{
  return internal_removeSubscriptions(removed, websocket, &path);
}

bool GroupedSubscriptionList::removeByWebsocket(const Net::WebSocketProxy& websocket, Group& removed)
{
  return internal_removeSubscriptions(removed, websocket, nullptr);
}

bool GroupedSubscriptionList::internal_removeSubscriptions(Group& removed, const Net::WebSocketProxy& websocket,
                                                           const Command::UrlPath* path)
{
  bool found = false;
  for (auto group = m_groups.begin(); group != m_groups.end();)
  {
    Group& members = group->second;
    for (auto member = members.begin(); member != members.end();)
    {
      if (matches(**member, websocket, path))
      {
        removed.push_back(*member);
        member = members.erase(member);
        found = true;
      }
      else
      {
        ++member;
      }
    }
    group = members.empty() ? m_groups.erase(group) : std::next(group);
  }
  return found;
}

void GroupedSubscriptionList::getGroupedList(Groups& groups) const
{
  for (const auto& group : m_groups)
  {
    groups.push_back(group.second);
  }
}

GroupedSubscriptionList::Group GroupedSubscriptionList::getSubscriptionsPerWebsocket(
  const Net::WebSocketProxy& websocket) const
{
  Group result;
  for (const auto& group : m_groups)
  {
    for (const SubscriptionObjectPtr& subscription : group.second)
    {
      if (matches(*subscription, websocket, nullptr))
      {
        result.push_back(subscription);
      }
    }
  }
  return result;
}

bool GroupedSubscriptionList::existsSubscriptionForWebsocket(const Net::WebSocketProxy& websocket) const
{
  for (const auto& group : m_groups)
  {
    for (const SubscriptionObjectPtr& subscription : group.second)
    {
      if (matches(*subscription, websocket, nullptr))
      {
        return true;
      }
    }
  }
  return false;
}

}  // namespace Service
}  // namespace Zuno
