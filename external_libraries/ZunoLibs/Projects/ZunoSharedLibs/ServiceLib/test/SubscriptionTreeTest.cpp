#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Poco/UUIDGenerator.h>

#include "Command/RequestBase.h"
#include "Logging/testing/LogRecorder.h"
#include "SubscriptionHandling/SubscriptionTree.h"
#include "SubscriptionTestKit.h"

namespace Zuno {
namespace Service {
namespace {

using Command::HttpRequest;
using testing::ELEMENT;
using testing::SubscriptionTestKit;
using testing::subscribeRequest;

class SubscriptionTreeTest : public ::testing::Test
{
protected:
  SubscriptionTreeTest() : kit(2) {}

  /// Subscribes the client to the event; the subscription when the tree took it.
  SubscriptionObjectPtr add(const std::string& event, std::size_t client = 0)
  {
    const Command::WebSocketRequestObject request = subscribeRequest(event);
    SubscriptionObjectPtr subscription = SubscriptionObject::Create(kit.proxy(client), request, nullptr);
    return tree.add(kit.proxy(client), request, subscription) ? subscription : SubscriptionObjectPtr();
  }

  /// The events of the subscriptions a change at the URL finds, group by group.
  std::vector<std::vector<std::string>> search(const std::string& url)
  {
    GroupedSubscriptionList::Groups groups;
    EXPECT_TRUE(tree.searchSubscriptions(HttpRequest::TYPE_POST, Command::RequestBase(url), groups));
    std::vector<std::vector<std::string>> events;
    for (const auto& group : groups)
    {
      events.emplace_back();
      for (const SubscriptionObjectPtr& subscription : group)
      {
        events.back().push_back(subscription->getEvent().toString());
      }
    }
    return events;
  }

  /// The events of the first subscription of each group of the collection that a write of the
  /// named members to one of its elements may concern, in the order they are handed out.
  std::vector<std::string> writing(const std::set<std::string>& written)
  {
    const Command::RequestBase change(ELEMENT);
    std::vector<SubscriptionTree::ConcernedNode> nodes;
    tree.searchSubscriptions(
      {&change},
      [&written](Command::UrlPath::Characteristic, const std::vector<std::size_t>&,
                 SubscriptionTree::Selection& selection) {
        selection.kind = SubscriptionTree::Selection::WRITING;
        selection.written = written;
      },
      nodes);
    std::vector<std::string> events;
    for (const auto& node : nodes)
    {
      for (const auto& group : node.groups)
      {
        events.push_back(group.members->front()->getEvent().toString());
      }
    }
    return events;
  }

  Zuno::testing::LogRecorder log;
  SubscriptionTestKit kit;
  SubscriptionTree tree;
};

// A write finds the groups of a collection through the names of the members they show (the
// first "$fields", and "id", "name", "uri"), sort by and search by attribute: one that names none
// of the members written is not handed out, every other is, each once and in the order the groups
// were made, also after groups went and came again.
TEST_F(SubscriptionTreeTest, AWriteIsHandedOnlyTheGroupsThatMayShowSortOrSearchWhatItWrote)
{
  const std::string collection = ELEMENT.substr(0, ELEMENT.rfind('/'));
  const std::vector<std::string> events{collection + "?$fields=a",
                                        collection + "?$fields=b,c",
                                        collection + "?$fields=a&$fields=b",
                                        collection,
                                        collection + "?$q=x&$fields=a",
                                        collection + "?$fields=c,b&$limit=2",
                                        collection + "?$fields=a&$sortby=-d",
                                        collection + "?$fields=a&e=1"};
  for (const std::string& event : events)
  {
    add(event);
  }
  add(events[1], 1);
  struct Case
  {
    std::set<std::string> written;
    std::vector<std::string> handedOut;
  };
  const std::vector<Case> cases{{{"b"}, {events[1], events[3], events[4], events[5]}},
                                {{"a", "b", "c"}, events},
                                {{"name"}, events},
                                {{"d", "e"}, {events[3], events[4], events[6], events[7]}},
                                {{"z"}, {events[3], events[4]}},
                                {{}, {events[3], events[4]}}};
  for (const Case& c : cases)
  {
    EXPECT_EQ(c.handedOut, writing(c.written));
  }

  GroupedSubscriptionList::Group removed;
  tree.remove(kit.proxy(0), subscribeRequest(collection), removed);  // all of the first client's
  EXPECT_EQ((std::vector<std::string>{events[1]}), writing({"b", "c"}));
  add(events[5]);
  EXPECT_EQ((std::vector<std::string>{events[1], events[5]}), writing({"c"}));
  EXPECT_TRUE(writing({"a"}).empty());
}

// A group handed out is read after the tree's lock is gone (a change marks its subscriptions):
// the subscribes and unsubscribes of its group afterwards leave that list as it was, and a group
// handed out again shows them.
TEST_F(SubscriptionTreeTest, AGroupHandedOutStaysAsItWasWhileItsGroupChanges)
{
  GroupedSubscriptionList list;
  const auto subscribed = [this, &list](std::size_t client) {
    const Command::WebSocketRequestObject request = subscribeRequest("/svc/res?$fields=a");
    list.addSubscription(SubscriptionObject::Create(kit.proxy(client), request, nullptr));
  };
  const auto handedOut = [&list]() {
    GroupedSubscriptionList::GroupCopies groups;
    list.getGroupsWriting({"a"}, groups);
    EXPECT_EQ(1u, groups.size());
    return groups.front().members;
  };
  subscribed(0);
  subscribed(1);
  const auto first = handedOut();
  subscribed(0);
  const auto second = handedOut();
  GroupedSubscriptionList::Group removed;
  list.removeByWebsocket(kit.proxy(0), removed);
  subscribed(1);

  EXPECT_EQ(2u, first->size());
  EXPECT_EQ(3u, second->size());
  EXPECT_EQ(2u, removed.size());
  const auto third = handedOut();
  ASSERT_EQ(2u, third->size());
  EXPECT_TRUE(third->front()->getWebSocket() == kit.proxy(1) && third->back()->getWebSocket() == kit.proxy(1));
}

// Connections close, and subscriptions go one by one by identity and by fragment, out of a group
// in which two connections' subscriptions are interleaved, with subscribes in between and
// changes handing the groups out now and then: each hand-out holds exactly the subscriptions
// left, in the order they were added, lists handed out before stay as they were, and a close
// takes back its connection's subscriptions of both groups in the order it added them.
TEST_F(SubscriptionTreeTest, AGroupKeepsItsOrderWhileItsConnectionsCloseAndItsSubscriptionsGoOneByOne)
{
  using Subscriptions = std::vector<SubscriptionObjectPtr>;
  const std::size_t clients = 2;
  const std::vector<std::string> pages{"/svc/res?$fields=a", "/svc/res?$fields=b"};
  GroupedSubscriptionList list;
  // What each page's group and each client hold, in the order they were added.
  std::vector<Subscriptions> groups(pages.size());
  std::vector<Subscriptions> own(clients);
  std::size_t made = 0;
  const auto subscribe = [&](std::size_t client, std::size_t page) {
    const SubscriptionObjectPtr subscription = SubscriptionObject::Create(
      kit.proxy(client), subscribeRequest(pages[page] + "#" + std::to_string(++made)), nullptr);
    EXPECT_TRUE(list.addSubscription(subscription));
    groups[page].push_back(subscription);
    own[client].push_back(subscription);
  };
  const auto forget = [&groups, &own](const Subscriptions& removed) {
    const auto isRemoved = [&removed](const SubscriptionObjectPtr& each) {
      return std::find(removed.begin(), removed.end(), each) != removed.end();
    };
    for (std::vector<Subscriptions>* lists : {&groups, &own})
    {
      for (Subscriptions& held : *lists)
      {
        held.erase(std::remove_if(held.begin(), held.end(), isRemoved), held.end());
      }
    }
  };
  const auto close = [&](std::size_t client) {
    Subscriptions removed;
    EXPECT_TRUE(list.removeByWebsocket(kit.proxy(client), removed));
    EXPECT_EQ(own[client], removed) << client;
    forget(removed);
  };
  const auto removeOne = [&](SubscriptionObjectPtr subscription, bool byFragment) {
    Subscriptions removed;
    const Command::UrlPath path("/svc/res#" + subscription->getUri().getFragment());
    EXPECT_TRUE(byFragment ? list.removeSubscription(subscription->getWebSocket(), path, removed)
                           : list.removeSubscription(*subscription, removed));
    EXPECT_EQ(Subscriptions{subscription}, removed);
    forget(removed);
  };
  const auto left = [&groups]() {
    std::vector<Subscriptions> lists;
    std::copy_if(groups.begin(), groups.end(), std::back_inserter(lists),
                 [](const Subscriptions& group) { return !group.empty(); });
    return lists;
  };
  const auto handedOut = [&list]() {
    GroupedSubscriptionList::GroupCopies copies;
    list.getGroupedList(copies);
    std::vector<Subscriptions> lists;
    for (const auto& copy : copies)
    {
      lists.push_back(*copy.members);
    }
    return lists;
  };

  // Two thirds of the first group the first client's, a third the second's; a few of each in
  // the second group.
  for (std::size_t i = 0; i < 60; ++i)
  {
    subscribe(i % 3 == 0 ? 1 : 0, 0);
    if (i % 10 == 0)
    {
      subscribe(i % 20 == 0 ? 1 : 0, 1);
    }
  }
  GroupedSubscriptionList::GroupCopies before;
  list.getGroupedList(before);
  const std::vector<Subscriptions> beforeGroups = groups;

  // Two one by one and two more subscribes, with no hand-out in between.
  removeOne(own[1][3], false);
  removeOne(own[0][5], true);
  subscribe(1, 0);
  subscribe(0, 0);
  EXPECT_EQ(left(), handedOut());

  // More than half of the first group at once, and the connection back with new ones.
  close(0);
  EXPECT_EQ(left(), handedOut());
  for (std::size_t i = 0; i < 3; ++i)
  {
    subscribe(0, i % 2);
  }
  removeOne(groups[0][1], false);
  EXPECT_EQ(left(), handedOut());

  ASSERT_EQ(2u, before.size());
  EXPECT_EQ(beforeGroups[0], *before[0].members);
  EXPECT_EQ(beforeGroups[1], *before[1].members);

  // The rest without a hand-out in between.
  close(1);
  close(0);
  EXPECT_TRUE(handedOut().empty());
  EXPECT_TRUE(list.isEmpty());
}

TEST_F(SubscriptionTreeTest, TheFirstElementSubscriptionCreatesTheNodesOfItsPathAndCountsForItsConnection)
{
  ASSERT_FALSE(add(ELEMENT).isNull());
  EXPECT_EQ(4u, tree.getNodeCount());
  EXPECT_EQ(1u, tree.getSubscriptionCountPerWebsocket(kit.proxy(0)));
  EXPECT_EQ(0u, tree.getSubscriptionCountPerWebsocket(kit.proxy(1)));
  EXPECT_EQ(1u, tree.getSubscriptionCount());
}

TEST_F(SubscriptionTreeTest, SubscriptionsWithAnotherQueryFormAnotherGroupAndOneUnsubscribeRemovesBoth)
{
  add("/svc/res");
  add("/svc/res?$fields=name");
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"/svc/res"}, {"/svc/res?$fields=name"}}), search("/svc/res"));

  GroupedSubscriptionList::Group removed;
  EXPECT_TRUE(tree.remove(kit.proxy(0), subscribeRequest("/svc/res"), removed));
  EXPECT_EQ(2u, removed.size());
  EXPECT_EQ(0u, tree.getSubscriptionCountPerWebsocket(kit.proxy(0)));
  EXPECT_EQ(1u, tree.getNodeCount());
}

// A subscription removed by itself goes alone: its connection's other subscription of the same
// URL (one group), and of the same path with another query, stay, and so do its node and its
// connection's count.
TEST_F(SubscriptionTreeTest, ASubscriptionRemovedByItselfLeavesItsConnectionsOthersOfTheSameUrl)
{
  const SubscriptionObjectPtr first = add(ELEMENT + "?$fields=a");
  add(ELEMENT + "?$fields=a");
  add(ELEMENT);
  GroupedSubscriptionList::Group removed;
  EXPECT_TRUE(tree.remove(*first, removed));
  EXPECT_FALSE(tree.remove(*first, removed));
  ASSERT_EQ(1u, removed.size());
  EXPECT_EQ(first, removed.front());
  EXPECT_EQ((std::vector<std::vector<std::string>>{{ELEMENT}, {ELEMENT + "?$fields=a"}}), search(ELEMENT));
  EXPECT_EQ(2u, tree.getSubscriptionCountPerWebsocket(kit.proxy(0)));
  EXPECT_EQ(4u, tree.getNodeCount());
}

// The groups of a collection go one by one, in an order of their own, as their clients
// unsubscribe: after each removal a write is handed exactly the groups left that may show what
// it wrote, in the order they were made, however many went before.
TEST_F(SubscriptionTreeTest, GroupsRemovedOneByOneLeaveTheIndexAsIfTheyHadNeverBeen)
{
  const std::string collection = ELEMENT.substr(0, ELEMENT.rfind('/'));
  const std::size_t count = 40;
  std::vector<SubscriptionObjectPtr> groups;
  std::vector<std::string> left;
  for (std::size_t i = 0; i < count; ++i)
  {
    // Every fifth shows all its members (no index), the others "a" and, every other, "b".
    const std::string event = i % 5 == 0 ? collection + "?$offset=" + std::to_string(i)
                                         : collection + (i % 2 == 0 ? "?$fields=a,b" : "?$fields=a") + "&$offset=" +
                                             std::to_string(i) + "#" + std::to_string(i);
    groups.push_back(add(event, i % 2));
    left.push_back(event);
  }
  for (std::size_t step = 0; step < count; ++step)
  {
    const std::size_t gone = step * 7 % count;
    GroupedSubscriptionList::Group removed;
    ASSERT_TRUE(tree.remove(*groups[gone], removed)) << step;
    left[gone].clear();
    std::vector<std::string> expected;
    std::copy_if(left.begin(), left.end(), std::back_inserter(expected),
                 [](const std::string& event) { return !event.empty(); });
    EXPECT_EQ(expected, writing({"a"})) << step;
  }
  EXPECT_EQ(1u, tree.getNodeCount());
}

TEST_F(SubscriptionTreeTest, TwoConnectionsOnOneUriShareAGroupFoundByChangesOfTheResourceAndItsElements)
{
  add("/svc/res", 0);
  add("/svc/res", 1);
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"/svc/res", "/svc/res"}}), search(ELEMENT));
  EXPECT_TRUE(search("/svc").empty());
}

struct SearchCase
{
  const char* change;
  std::set<std::string> found;
};

void PrintTo(const SearchCase& c, std::ostream* out)
{
  *out << c.change;
}

class SearchByLevel : public SubscriptionTreeTest, public ::testing::WithParamInterface<SearchCase>
{
};

TEST_P(SearchByLevel, AChangeFindsTheSubscriptionsOfItsNodeAndOfTheNodeOneLevelUp)
{
  for (const std::string event : {"/", "/svc", "/svc/res", ELEMENT.c_str()})
  {
    add(event);
  }
  std::set<std::string> found;
  for (const auto& group : search(GetParam().change))
  {
    found.insert(group.begin(), group.end());
  }
  EXPECT_EQ(GetParam().found, found);
}

INSTANTIATE_TEST_SUITE_P(Table, SearchByLevel,
                         ::testing::Values(SearchCase{"/", {"/"}}, SearchCase{"/svc", {"/", "/svc"}},
                                           SearchCase{"/svc/res", {"/svc", "/svc/res"}},
                                           SearchCase{ELEMENT.c_str(), {"/svc/res", ELEMENT}},
                                           SearchCase{"/svc/id", {}}, SearchCase{"/svc/res/spec", {}},
                                           SearchCase{"/other", {"/"}}));

TEST_F(SubscriptionTreeTest, AConnectionKeepsANodeWhileItHasSubscriptionsThereWithAnotherFragment)
{
  add("/svc/res#a");
  add("/svc/res#b");

  GroupedSubscriptionList::Group removed;
  EXPECT_TRUE(tree.remove(kit.proxy(0), subscribeRequest("/svc/res#a"), removed));
  EXPECT_EQ(1u, removed.size());
  EXPECT_EQ(1u, tree.getSubscriptionCountPerWebsocket(kit.proxy(0)));

  removed.clear();
  EXPECT_TRUE(tree.remove(kit.proxy(0), removed));
  ASSERT_EQ(1u, removed.size());
  EXPECT_EQ("/svc/res#b", removed[0]->getEvent().toString());
  EXPECT_EQ(1u, tree.getNodeCount());
}

TEST_F(SubscriptionTreeTest, AClosedConnectionLeavesNoNodeBehindAcrossAThousandFreshElements)
{
  add("/svc/res", 1);
  const std::size_t nodesAtStart = tree.getNodeCount();
  for (int cycle = 0; cycle < 1000; ++cycle)
  {
    const std::string element = "/svc/res/" + Poco::UUIDGenerator::defaultGenerator().createRandom().toString();
    ASSERT_FALSE(add(element).isNull());
    ASSERT_FALSE(add(element + "?$fields=v").isNull());
    ASSERT_FALSE(add("/svc/other/" + element.substr(9)).isNull());
    GroupedSubscriptionList::Group removed;
    ASSERT_TRUE(tree.remove(kit.proxy(0), removed));
    ASSERT_EQ(3u, removed.size());
  }
  EXPECT_EQ(nodesAtStart, tree.getNodeCount());
  EXPECT_EQ(1u, tree.getSubscriptionCount());
}

TEST_F(SubscriptionTreeTest, PathsThatCannotBePlacedAreRefusedWithoutLeavingNodes)
{
  EXPECT_TRUE(add("/svc/res/id").isNull());
  EXPECT_TRUE(log.contains("Error: cannot get next level in function: addChild"));
  EXPECT_TRUE(add("/svc/res/a/b").isNull());
  EXPECT_TRUE(log.contains("Error: invalid characteristic in url path"));
  EXPECT_EQ(1u, tree.getNodeCount());
  EXPECT_EQ(0u, tree.getSubscriptionCount());
}

TEST_F(SubscriptionTreeTest, RemovingWhatAConnectionDoesNotHaveFindsNothingAndKeepsItsCount)
{
  add("/svc/res");
  GroupedSubscriptionList::Group removed;
  EXPECT_FALSE(tree.remove(kit.proxy(0), subscribeRequest(ELEMENT), removed));
  EXPECT_FALSE(tree.remove(kit.proxy(1), subscribeRequest("/svc/res"), removed));
  EXPECT_EQ(1u, tree.getSubscriptionCountPerWebsocket(kit.proxy(0)));
  EXPECT_FALSE(tree.remove(kit.proxy(1), removed));
  EXPECT_TRUE(log.contains("Debug: Websocket not found in websocket map!"));
  EXPECT_TRUE(removed.empty());
  EXPECT_EQ(3u, tree.getNodeCount());
}

TEST_F(SubscriptionTreeTest, TheElementSubscriptionsOfAConnectionBelowAResourceAreFoundOnlyByTheResourcePath)
{
  SubscriptionObjectPtr own = add(ELEMENT);
  add(ELEMENT, 1);
  add("/svc/res");
  GroupedSubscriptionList::Group out{own};

  EXPECT_FALSE(tree.getElementSubscriptionsPerWebsocket(Command::UrlPath(ELEMENT), kit.proxy(0), out));
  EXPECT_TRUE(log.contains("Error: Wrong URL characteristic to get elem subscriptions per websocket per resource "));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(tree.getElementSubscriptionsPerWebsocket(Command::UrlPath("/svc/none"), kit.proxy(0), out));
  EXPECT_TRUE(log.contains("Error: searchElementSubscriptionsPerWebsocketPerResource no resource found"));

  ASSERT_TRUE(tree.getElementSubscriptionsPerWebsocket(Command::UrlPath("/svc/res"), kit.proxy(0), out));
  ASSERT_EQ(1u, out.size());
  EXPECT_EQ(own.get(), out[0].get());
}

TEST_F(SubscriptionTreeTest, AfterClearingNothingIsFoundWhileTheConnectionCountsStay)
{
  add("/svc/res");
  tree.clear();
  EXPECT_TRUE(search("/svc/res").empty());
  EXPECT_EQ(1u, tree.getSubscriptionCountPerWebsocket(kit.proxy(0)));
  EXPECT_EQ(1u, tree.getNodeCount());
}

}  // namespace
}  // namespace Service
}  // namespace Zuno
