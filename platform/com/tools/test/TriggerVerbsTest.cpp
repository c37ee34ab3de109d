// qev-sim's verbs for the TriggerNotification service: a method call as its protocol command,
// its answer as the output, and a subscription's request.

#include "QevSimCommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ara::com::simulation::QevSimCommandLine;
using ara::com::simulation::UsageError;
using Args = std::vector<std::string>;

// An element key in the form the parser accepts, unlike "K1", which is refused below.
const std::string KEY = "6f1c0a32-1b2c-4d5e-8f90-a1b2c3d4e5f6";

// The global options come before the verb; --as becomes the command's "as" field and the JSON
// argument becomes "args".
TEST(TriggerVerbs, CallAMethodAsTheApplicationOfAs) {
    const auto invocation = QevSimCommandLine::parse(
        {"--as", "Tavik", "--socket", "/tmp/x.sock", "trigger", "createNotificationsElement",
         R"({"request":{"clientId":"Tavik","internalNotificationId":1}})"});
    EXPECT_EQ("/tmp/x.sock", invocation.socketPath);
    EXPECT_EQ(R"({"v":1,"cmd":"triggerCall","method":"createNotificationsElement","as":"Tavik",)"
              R"("args":{"request":{"clientId":"Tavik","internalNotificationId":1}}})",
              invocation.command);
    // Without --as there is no "as" field, and without a JSON argument the args are an empty
    // object.
    EXPECT_EQ(R"({"v":1,"cmd":"triggerCall","method":"getNotificationsElements","args":{}})",
              QevSimCommandLine::parse({"trigger", "getNotificationsElements"}).command);
}

TEST(TriggerVerbs, PrintTheAnswerAsOneLine) {
    const auto invocation = QevSimCommandLine::parse({"trigger", "getNotificationsElements"});
    // Only the result object is printed, on one line ending in a newline, and the exit code is
    // ACCEPTED.
    const auto outcome = QevSimCommandLine::interpret(
        invocation, R"({"v":1,"ok":true,"result":{"answer":{"elements":[],"status":0},"extParams":{}}})");
    EXPECT_EQ(QevSimCommandLine::ACCEPTED, outcome.exitCode);
    EXPECT_EQ("{\"answer\":{\"elements\":[],\"status\":0},\"extParams\":{}}\n", outcome.output);
    // A reply with ok false gives the REFUSED exit code.
    EXPECT_EQ(QevSimCommandLine::REFUSED,
              QevSimCommandLine::interpret(invocation, R"({"v":1,"ok":false,"error":"the service is not offered"})")
                  .exitCode);
}

TEST(TriggerVerbs, SubscribeToAResourceOrOneElement) {
    // A resource alone subscribes to all of it, so no element key is set; --as still goes into the
    // caller.
    const auto resource = QevSimCommandLine::parse({"--as", "Tavik", "trigger-subscribe", "Parameters"});
    ASSERT_TRUE(resource.subscription.has_value());
    EXPECT_EQ("Parameters", resource.subscription->resource);
    EXPECT_FALSE(resource.subscription->elementKey.has_value());
    EXPECT_EQ("Tavik", resource.caller);
    const auto element = QevSimCommandLine::parse({"trigger-subscribe", "Notifications", KEY});
    EXPECT_EQ(std::optional<std::string>(KEY), element.subscription->elementKey);
}

TEST(TriggerVerbs, RefuseWhatTheyCannotSend) {
    // Refused in turn: no method, too many arguments, JSON that is an array or unreadable, --as
    // without a value, no resource, an unknown resource, and a key not in the accepted form.
    for (const Args& arguments : std::vector<Args>{{"trigger"},
                                                   {"trigger", "getNotificationsElements", "{}", "{}"},
                                                   {"trigger", "createNotificationsElement", "[1]"},
                                                   {"trigger", "createNotificationsElement", "{"},
                                                   {"--as"},
                                                   {"trigger-subscribe"},
                                                   {"trigger-subscribe", "Watchdogs"},
                                                   {"trigger-subscribe", "Notifications", "K1"}}) {
        // Names the failing argument list in the test output.
        SCOPED_TRACE(::testing::PrintToString(arguments));
        EXPECT_THROW(QevSimCommandLine::parse(arguments), UsageError);
    }
}

}  // namespace
