#include "Websocket/WebsocketFrameCodec.h"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CommunicationLib/testing/WebsocketTestKit.h"

namespace Zuno {
namespace Net {
namespace {

using Codec = WebsocketFrameCodec;
using testing::clientFrame;

const std::size_t CAP = 70000;

struct Expected
{
  Codec::Kind kind;
  int flags;
  std::string payload;
};

struct ReadCase
{
  const char* name;
  std::string bytes;
  std::vector<Expected> items;
  bool inProgressAfter;
};

std::vector<Expected> readAll(Codec& codec, const std::string& bytes, std::size_t chunk)
{
  std::vector<Codec::Item> items;
  for (std::size_t at = 0; at < bytes.size(); at += chunk)
  {
    codec.read(bytes.data() + at, std::min(chunk, bytes.size() - at), items);
  }
  std::vector<Expected> result;
  for (const Codec::Item& item : items)
  {
    result.push_back(Expected{item.kind, item.flags, item.payload});
  }
  return result;
}

class FrameReading : public ::testing::TestWithParam<ReadCase>
{
};

// Each case is read whole, byte by byte and in pieces of 7 bytes: how the bytes are cut never
// changes what they give.
TEST_P(FrameReading, GivesTheSameItemsHoweverTheBytesAreCut)
{
  for (const std::size_t chunk : {GetParam().bytes.size(), std::size_t(1), std::size_t(7)})
  {
    Codec codec(CAP);
    const std::vector<Expected> items = readAll(codec, GetParam().bytes, std::max<std::size_t>(chunk, 1));
    ASSERT_EQ(GetParam().items.size(), items.size()) << "chunk " << chunk;
    for (std::size_t i = 0; i < items.size(); ++i)
    {
      EXPECT_EQ(GetParam().items[i].kind, items[i].kind) << "chunk " << chunk << " item " << i;
      EXPECT_EQ(GetParam().items[i].flags, items[i].flags) << "chunk " << chunk << " item " << i;
      EXPECT_EQ(GetParam().items[i].payload, items[i].payload) << "chunk " << chunk << " item " << i;
    }
    EXPECT_EQ(GetParam().inProgressAfter, codec.inProgress()) << "chunk " << chunk;
  }
}

const int TEXT = 0x81;
const int BINARY = 0x82;
const int FIRST_TEXT = 0x01;
const int CONTINUATION = 0x00;
const int LAST = 0x80;
const int PING = 0x89;
const int PONG = 0x8A;
const int CLOSE = 0x88;

const std::string LONG_16(300, 'a');
const std::string LONG_64(CAP, 'b');

INSTANTIATE_TEST_SUITE_P(
  Frames, FrameReading,
  ::testing::Values(
    ReadCase{"ShortText", clientFrame(TEXT, "hello"), {{Codec::MESSAGE, TEXT, "hello"}}, false},
    ReadCase{"SixteenBitLength", clientFrame(BINARY, LONG_16), {{Codec::MESSAGE, BINARY, LONG_16}}, false},
    ReadCase{"SixtyFourBitLengthUpToTheCap", clientFrame(TEXT, LONG_64), {{Codec::MESSAGE, TEXT, LONG_64}}, false},
    ReadCase{"EmptyText", clientFrame(TEXT, ""), {{Codec::MESSAGE, TEXT, ""}}, false},
    ReadCase{"FragmentsJoinedAroundControlFrames",
             clientFrame(FIRST_TEXT, "one") + clientFrame(PING, "p") + clientFrame(CONTINUATION, "") +
               clientFrame(PONG, "") + clientFrame(LAST, "two"),
             {{Codec::PING, PING, "p"}, {Codec::PONG, PONG, ""}, {Codec::MESSAGE, TEXT, "onetwo"}},
             false},
    ReadCase{"CloseWithStatus", clientFrame(CLOSE, "\x03\xE8"), {{Codec::CLOSE, CLOSE, "\x03\xE8"}}, false},
    ReadCase{"HalfAFrameWaits", clientFrame(TEXT, "hello").substr(0, 8), {}, true},
    ReadCase{"AnUnfinishedMessageWaits", clientFrame(FIRST_TEXT, "one"), {}, true},
    ReadCase{"Unmasked", clientFrame(TEXT, "x", false), {{Codec::PROTOCOL_ERROR, 0, ""}}, false},
    ReadCase{"ReservedBit", clientFrame(TEXT | 0x40, "x"), {{Codec::PROTOCOL_ERROR, 0, ""}}, false},
    ReadCase{"UnknownOpcode", clientFrame(0x83, "x"), {{Codec::PROTOCOL_ERROR, 0, ""}}, false},
    ReadCase{"ContinuationWithoutMessage", clientFrame(LAST, "x"), {{Codec::PROTOCOL_ERROR, 0, ""}}, false},
    ReadCase{"NewMessageBeforeTheLastEnded", clientFrame(FIRST_TEXT, "a") + clientFrame(TEXT, "b"),
             {{Codec::PROTOCOL_ERROR, 0, ""}}, false},
    ReadCase{"FragmentedControlFrame", clientFrame(0x09, "p"), {{Codec::PROTOCOL_ERROR, 0, ""}}, false},
    ReadCase{"LongControlFrame", clientFrame(PING, std::string(126, 'p')), {{Codec::PROTOCOL_ERROR, 0, ""}}, false},
    ReadCase{"LengthWithItsTopBitSet", std::string("\x81\xFF\x80\x00\x00\x00\x00\x00\x00\x01maskx", 14),
             {{Codec::PROTOCOL_ERROR, 0, ""}}, false},
    // Refused on its header alone: no byte of the payload is waited for.
    ReadCase{"MessageBeyondTheCap", clientFrame(TEXT, std::string(CAP + 1, 'c')).substr(0, 14),
             {{Codec::TOO_BIG, 0, ""}}, false},
    ReadCase{"FragmentsBeyondTheCap", clientFrame(FIRST_TEXT, std::string(CAP - 10, 'c')) + clientFrame(LAST, "01234567890"),
             {{Codec::TOO_BIG, 0, ""}}, false},
    ReadCase{"NothingAfterAnError", clientFrame(TEXT, "x", false) + clientFrame(TEXT, "y"),
             {{Codec::PROTOCOL_ERROR, 0, ""}}, false}),
  [](const ::testing::TestParamInfo<ReadCase>& tested) { return std::string(tested.param.name); });

struct GrowthCase
{
  const char* name;
  /// Payload bytes of the frames of one text message, in order.
  std::vector<std::size_t> frames;
  /// Bytes handed to one read.
  std::size_t chunk;
  /// The codec's message limit.
  std::size_t limit;
  /// The most the message may hold allocated at any time.
  std::size_t mostHeld;
};

void PrintTo(const GrowthCase& tested, std::ostream* out)
{
  *out << tested.name;
}

class MessageGrowth : public ::testing::TestWithParam<GrowthCase>
{
};

// What a message held so far is copied when it grows adds up to a few times its bytes, however
// it is fragmented: a message of tiny fragments grows a logarithmic number of times, not once per
// fragment. It never holds more than the message limit, nor beyond the end its last frame
// announces.
TEST_P(MessageGrowth, CopiesWhatItHoldsALogarithmicNumberOfTimes)
{
  const GrowthCase& tested = GetParam();
  std::size_t total = 0;
  std::string bytes;
  for (std::size_t i = 0; i < tested.frames.size(); ++i)
  {
    const int opcode = i == 0 ? FIRST_TEXT : CONTINUATION;
    const int fin = i + 1 == tested.frames.size() ? LAST : 0;
    bytes += clientFrame(opcode | fin, std::string(tested.frames[i], static_cast<char>('a' + i % 26)));
    total += tested.frames[i];
  }
  Codec codec(tested.limit);
  std::vector<Codec::Item> items;
  std::size_t held = 0;
  std::size_t growths = 0;
  // Each growth copies what the message held so far, which is less than what it had allocated.
  std::size_t copied = 0;
  std::size_t mostHeld = 0;
  for (std::size_t at = 0; at < bytes.size() && items.empty(); at += tested.chunk)
  {
    codec.read(bytes.data() + at, std::min(tested.chunk, bytes.size() - at), items);
    if (items.empty() && codec.heldBytes() != held)
    {
      ++growths;
      copied += held;
      held = codec.heldBytes();
      mostHeld = std::max(mostHeld, held);
    }
  }

  ASSERT_EQ(1u, items.size());
  EXPECT_EQ(Codec::MESSAGE, items[0].kind);
  EXPECT_EQ(total, items[0].payload.size());
  std::size_t logarithm = 0;
  while ((std::size_t(1) << logarithm) < total)
  {
    ++logarithm;
  }
  EXPECT_LE(growths, logarithm + 1);
  EXPECT_LE(copied, 2 * total);
  EXPECT_LE(mostHeld, tested.mostHeld);
  EXPECT_LE(items[0].payload.capacity(), tested.mostHeld);
}

const std::size_t LARGE = 300 * 1024;
const std::size_t LIMIT = 4 * 1024 * 1024;

INSTANTIATE_TEST_SUITE_P(
  Messages, MessageGrowth,
  ::testing::Values(
    // Each frame read on its own, as a peer that sends one byte a frame is read at its pace.
    GrowthCase{"OneByteAFrame", std::vector<std::size_t>(LARGE, 1), 7, LIMIT, 2 * LARGE},
    GrowthCase{"OneByteAFrameReadInLargeChunks", std::vector<std::size_t>(LARGE, 1), 64 * 1024, LIMIT, 2 * LARGE},
    GrowthCase{"OneByteAFrameUpToTheLimit", std::vector<std::size_t>(CAP, 1), 7, CAP, CAP},
    // One frame carries it all: it holds its bytes and no more.
    GrowthCase{"OneFrameReadInSmallChunks", {LARGE}, 1024, LIMIT, LARGE},
    // Its last frame carries the most of it: grown to that frame's end, not doubled beyond.
    GrowthCase{"SmallFragmentsThenALargeLastFrame", {10, 10, LARGE - 20}, 1024, LIMIT, LARGE}),
  [](const ::testing::TestParamInfo<GrowthCase>& tested) { return std::string(tested.param.name); });

TEST(FrameWriting, TheLengthTakesTheShortestOfItsThreeForms)
{
  struct Case
  {
    std::size_t size;
    std::string header;
  };
  for (const Case& c : {Case{0, std::string("\x81\x00", 2)}, Case{125, "\x81\x7D"}, Case{126, std::string("\x81\x7E\x00\x7E", 4)},
                        Case{65535, "\x81\x7E\xFF\xFF"},
                        Case{65536, std::string("\x81\x7F\x00\x00\x00\x00\x00\x01\x00\x00", 10)}})
  {
    const std::string payload(c.size, 'x');
    const std::string frame = Codec::encode(0x81, payload.data(), payload.size());
    EXPECT_EQ(c.header, frame.substr(0, c.header.size())) << c.size;
    EXPECT_EQ(payload, frame.substr(c.header.size())) << c.size;
  }
  EXPECT_EQ(std::string("\x88\x02\x03\xF1"), Codec::encodeClose(1009));
}

}  // namespace
}  // namespace Net
}  // namespace Zuno
