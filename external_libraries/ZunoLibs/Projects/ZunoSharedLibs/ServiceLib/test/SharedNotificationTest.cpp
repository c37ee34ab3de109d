#include "SubscriptionHandling/SharedNotification.h"

#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <Poco/JSON/Object.h>

#include "Command/WebSocketResponseObject.h"

namespace Zuno {
namespace Service {
namespace {

struct TextCase
{
  const char* notification;
  const char* event;
};

void PrintTo(const TextCase& c, std::ostream* out)
{
  *out << c.notification << " with event " << c.event;
}

/// The text Poco writes for the notification's members with the event (and the time stamp)
/// set: what each subscription wrote when it rendered a copy of its own.
std::string ownCopyText(const Command::WebSocketResponseObject& notification, const std::string& event,
                        const Poco::Int64* timestamp = nullptr)
{
  Poco::JSON::Object copy;
  for (const auto& member : *notification.getObject())
  {
    copy.set(member.first, member.second);
  }
  copy.set("event", event);
  if (timestamp != nullptr)
  {
    copy.set("timestamp", *timestamp);
  }
  std::ostringstream out;
  copy.stringify(out, 0);
  return out.str();
}

class SharedNotificationText : public ::testing::TestWithParam<TextCase>
{
};

// A group's answer is rendered once and each subscription's event put into it: the text must be
// the very text Poco writes for the answer with that event, escapes and member order included.
TEST_P(SharedNotificationText, IsWhatPocoWritesForTheAnswerWithTheSubscriptionsEvent)
{
  const NotificationPtr notification =
    new Command::WebSocketResponseObject(Command::WebSocketResponseObject::fromJsonString(GetParam().notification));
  const SharedNotification shared(notification);
  const Poco::Int64 renewed = 1234567890123;

  for (int round = 0; round < 2; ++round)
  {
    EXPECT_EQ(ownCopyText(*notification, GetParam().event), shared.text(GetParam().event));
    EXPECT_EQ(ownCopyText(*notification, GetParam().event, &renewed), shared.text(GetParam().event, renewed));
  }
  EXPECT_EQ(ownCopyText(*notification, "/other#x"), shared.text("/other#x"));
}

INSTANTIATE_TEST_SUITE_P(
  Cases, SharedNotificationText,
  ::testing::Values(
    TextCase{R"({"data":[{"id":"1","name":"caf\u00e9 \"x\"\\y\ttab/<>"}],"event":"/a","paging":{"limit":1,"next":"/n?$offset=1"},"timestamp":17,"type":"data"})",
             "/api/v1/Veldran/channels?$limit=100#7"},
    TextCase{R"({"data":{"v":1},"timestamp":17,"type":"data"})", "/s/r/e#caf\xc3\xa9 \"q\" \\ /"},
    TextCase{R"({"code":410,"event":"/s/r/e","message":"element has gone","type":"error"})", "/s/r/e#1"},
    TextCase{R"({"aaa":1,"event":"x","status":"ok","zzz":[1,2]})", "#\x01\x1f"},
    TextCase{R"({"event":"only"})", ""},
    TextCase{R"({"a":1})", "/z"}));

TEST(SharedNotification, KeepsItsFingerprintsApartByRule)
{
  const NotificationPtr notification = new Command::WebSocketResponseObject(
    Command::WebSocketResponseObject::fromJsonString(R"({"data":[{"id":1,"v":1}],"type":"data"})"));
  const NotificationPtr changed = new Command::WebSocketResponseObject(
    Command::WebSocketResponseObject::fromJsonString(R"({"data":[{"id":1,"v":2}],"type":"data"})"));
  const SharedNotification before(notification);
  const SharedNotification after(changed);

  EXPECT_EQ(before.fingerprint(NotificationFingerprint::LIST_RULE), after.fingerprint(NotificationFingerprint::LIST_RULE));
  EXPECT_NE(before.fingerprint(NotificationFingerprint::OBJECT_RULE),
            after.fingerprint(NotificationFingerprint::OBJECT_RULE));
}

}  // namespace
}  // namespace Service
}  // namespace Zuno
