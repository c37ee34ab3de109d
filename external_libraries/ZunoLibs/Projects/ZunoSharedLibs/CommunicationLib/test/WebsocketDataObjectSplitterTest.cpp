/*
 * Tests that WebsocketDataObjectSplitter cuts one incoming text into separate data events, and
 * that ETXSplitStrategy cuts at ETX bytes. Each parameterized case passes a payload to
 * onDataBlockAvailable and uses a Poco delegate to collect the data of every dataAvailableEvent
 * raised. The cases pin down which runs of line breaks between a closing and an opening brace
 * cause a cut. Any other text, including line breaks at either end, stays inside its piece.
 */
#include "Websocket/WebsocketDataObjectSplitter.h"

#include <string>
#include <vector>

#include <Poco/Delegate.h>
#include <Poco/Net/WebSocket.h>
#include <gtest/gtest.h>

#include "Websocket/ETXSplitStrategy.h"
#include "Websocket/WebSocketProxy.h"

namespace Zuno {
namespace Net {
namespace {

// One splitter case: name becomes the test's name suffix, and pieces lists the expected event data
// in the order raised.
struct SplitCase
{
  const char* name;
  std::string text;
  std::vector<std::string> pieces;
};

class NewlineSplit : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(NewlineSplit, RaisesOneEventPerPieceWithTheOtherPayloadFieldsUnchanged)
{
  WebsocketDataObjectSplitter splitter;
  // The proxy holds a null socket; the listener only compares its address.
  const WebSocketProxy proxy(Poco::SharedPtr<Poco::Net::WebSocket>(), nullptr);
  std::vector<std::string> pieces;
  struct Listener
  {
    const WebSocketProxy* proxy;
    std::vector<std::string>* pieces;
    // Records each piece in the order raised, after checking that the proxy, reason and flags
    // passed in come back unchanged.
    void onData(const void* sender, const WebsocketDataEventPayload& payload)
    {
      EXPECT_EQ(proxy, &payload.websocket);
      EXPECT_EQ("why", payload.reason);
      EXPECT_EQ(0x81, payload.flags);
      pieces->push_back(payload.data);
    }
  } listener{&proxy, &pieces};
  splitter.dataAvailableEvent += Poco::delegate(&listener, &Listener::onData);

  // Per the Empty case, even an empty text raises exactly one event, with empty data.
  splitter.onDataBlockAvailable(WebsocketDataEventPayload{proxy, "why", GetParam().text, 0x81});

  EXPECT_EQ(GetParam().pieces, pieces);
}

INSTANTIATE_TEST_SUITE_P(
  Texts, NewlineSplit,
  ::testing::Values(
    SplitCase{"LineFeed", "{\"a\":1}\n{\"b\":2}", {"{\"a\":1}", "{\"b\":2}"}},
    SplitCase{"CarriageReturnLineFeed", "{\"a\":1}\r\n{\"b\":2}", {"{\"a\":1}", "{\"b\":2}"}},
    SplitCase{"SeveralLineFeeds", "{\"a\":1}\r\r\n\n\n{\"b\":2}", {"{\"a\":1}", "{\"b\":2}"}},
    SplitCase{"ThreeLines", "{\"a\":1}\n{\"b\":2}\n{\"c\":3}", {"{\"a\":1}", "{\"b\":2}", "{\"c\":3}"}},
    SplitCase{"CarriageReturnAlone", "{\"a\":1}\r{\"b\":2}", {"{\"a\":1}\r{\"b\":2}"}},
    SplitCase{"CarriageReturnAfterTheLineFeed", "{\"a\":1}\r\n\r\n{\"b\":2}", {"{\"a\":1}\r\n\r\n{\"b\":2}"}},
    SplitCase{"BlankBeforeTheLineFeed", "{\"a\":1} \n{\"b\":2}", {"{\"a\":1} \n{\"b\":2}"}},
    SplitCase{"NoLineBreak", "{\"a\":1}{\"b\":2}", {"{\"a\":1}{\"b\":2}"}},
    SplitCase{"LineBreaksAtTheEndsStay", "\n{\"a\":1}\n{\"b\":2}\n", {"\n{\"a\":1}", "{\"b\":2}\n"}},
    SplitCase{"LineBreakInsideAnObject", "{\"a\":\n1}", {"{\"a\":\n1}"}},
    SplitCase{"EtxCuts", "{\"a\":1}\x03{\"b\":2}", {"{\"a\":1}", "{\"b\":2}"}},
    // A text without a message is handed on as it is, to be answered like any unreadable one.
    SplitCase{"EtxOnly", "\x03\x03", {"\x03\x03"}}, SplitCase{"Empty", "", {""}}),
  [](const ::testing::TestParamInfo<SplitCase>& tested) { return std::string(tested.param.name); });

// Cutting "\x03a\n\x03\x03 b\x03" gives "", "a\n", "", " b" and ""; the empty pieces are dropped,
// and the rest are appended after "kept" rather than replacing it.
TEST(ETXSplitStrategyTest, CutsAtEveryEtxAndDropsEmptyPieces)
{
  std::vector<std::string> pieces{"kept"};

  EXPECT_TRUE(ETXSplitStrategy().splitJsonDataObjectString("\x03" "a\n\x03\x03 b\x03", pieces));

  EXPECT_EQ((std::vector<std::string>{"kept", "a\n", " b"}), pieces);
}

TEST(ETXSplitStrategyTest, NothingToAppendReportsFalse)
{
  std::vector<std::string> pieces;

  // A lone ETX leaves only empty pieces, so nothing is appended and the call reports false.
  EXPECT_FALSE(ETXSplitStrategy().splitJsonDataObjectString("\x03", pieces));
}

}  // namespace
}  // namespace Net
}  // namespace Zuno
