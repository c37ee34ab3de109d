/*
 * Reads incoming WebSocket frames from byte chunks cut anywhere, and encodes outgoing server
 * frames. read alternates between two states. First it gathers header bytes into m_header,
 * checking the first two as soon as they arrive. Then beginPayload decodes the length and mask and
 * checks fragmentation and the message cap. Payload bytes are then unmasked into m_message (data,
 * joined across fragments) or m_control, and endFrame emits the items. fail and discard reset this
 * state and set m_failed, after which read ignores all bytes.
 */
#include "Websocket/WebsocketFrameCodec.h"

#include <algorithm>

namespace Zuno {
namespace Net {

namespace {

const unsigned char RESERVED_BITS = 0x70;
const unsigned char MASK_BIT = 0x80;
const unsigned char LENGTH_BITS = 0x7F;
const unsigned char LENGTH_16 = 126;
const unsigned char LENGTH_64 = 127;

bool isControl(int opcode)
{
  return (opcode & 0x8) != 0;
}

bool isKnown(int opcode)
{
  switch (opcode)
  {
    case WebsocketFrameCodec::OPCODE_CONTINUATION:
    case WebsocketFrameCodec::OPCODE_TEXT:
    case WebsocketFrameCodec::OPCODE_BINARY:
    case WebsocketFrameCodec::OPCODE_CLOSE:
    case WebsocketFrameCodec::OPCODE_PING:
    case WebsocketFrameCodec::OPCODE_PONG:
      return true;
    default:
      return false;
  }
}

}  // namespace

WebsocketFrameCodec::WebsocketFrameCodec(std::size_t maxMessageBytes) : m_maxMessageBytes(maxMessageBytes) {}

bool WebsocketFrameCodec::inProgress() const
{
  // m_messageFlags stays nonzero from a message's first frame until its FIN frame, so a fragmented
  // message counts as in progress between frames.
  return m_headerBytes > 0 || m_inPayload || m_messageFlags != 0;
}

std::size_t WebsocketFrameCodec::heldBytes() const
{
  // Capacity rather than size, because grow reserves ahead of the bytes actually stored.
  return inProgress() ? m_message.capacity() : 0;
}

void WebsocketFrameCodec::discard()
{
  m_failed = true;
  m_headerBytes = 0;
  m_inPayload = false;
  m_messageFlags = 0;
  // Swapping with empty strings frees the buffers, whereas fail's clear() keeps their capacity.
  std::string().swap(m_message);
  std::string().swap(m_control);
}

std::size_t WebsocketFrameCodec::bytesToFrameEnd() const
{
  // Before a payload begins its length is unknown, so the cap is the bound.
  return m_inPayload ? static_cast<std::size_t>(m_payloadLeft) : m_maxMessageBytes;
}

std::size_t WebsocketFrameCodec::headerLength() const
{
  const unsigned char length = m_header[1] & LENGTH_BITS;
  const std::size_t extended = length == LENGTH_16 ? 2 : (length == LENGTH_64 ? 8 : 0);
  // Example: second byte 0xFE (mask set, length 126) gives 2+2+4 = 8; 0xFF gives 2+8+4 = 14, the
  // size of m_header.
  return 2 + extended + ((m_header[1] & MASK_BIT) != 0 ? 4 : 0);
}

void WebsocketFrameCodec::fail(Kind kind, std::vector<Item>& items)
{
  m_failed = true;
  m_headerBytes = 0;
  m_inPayload = false;
  m_messageFlags = 0;
  m_message.clear();
  m_control.clear();
  items.push_back(Item{kind, 0, std::string()});
}

void WebsocketFrameCodec::read(const char* bytes, std::size_t size, std::vector<Item>& items)
{
  std::size_t at = 0;
  while (at < size && !m_failed)
  {
    if (!m_inPayload)
    {
      // The first two bytes tell how long the header is; what they forbid is refused before
      // anything else of the frame is waited for.
      const std::size_t wanted = m_headerBytes < 2 ? 2 : headerLength();
      const std::size_t taken = std::min(wanted - m_headerBytes, size - at);
      std::copy(bytes + at, bytes + at + taken, m_header + m_headerBytes);
      m_headerBytes += taken;
      at += taken;
      if (m_headerBytes == 2)
      {
        const int opcode = m_header[0] & 0x0F;
        const bool control = isControl(opcode);
        // Control lengths 126 and 127 also exceed 125, so a control frame never has an extended
        // length.
        if ((m_header[0] & RESERVED_BITS) != 0 || !isKnown(opcode) || (m_header[1] & MASK_BIT) == 0 ||
            (control && ((m_header[0] & FLAG_FIN) == 0 || (m_header[1] & LENGTH_BITS) > MAX_CONTROL_PAYLOAD)))
        {
          fail(PROTOCOL_ERROR, items);
          return;
        }
      }
      // A frame with an empty payload ends here, because the payload branch only runs when more
      // input bytes are present.
      if (m_headerBytes >= 2 && m_headerBytes == headerLength() && beginPayload(items) && m_payloadLeft == 0)
      {
        endFrame(items);
      }
      continue;
    }
    const std::size_t taken = static_cast<std::size_t>(std::min<std::uint64_t>(m_payloadLeft, size - at));
    // Control frames have their own buffer, so one arriving between fragments leaves the joined
    // message untouched.
    std::string& target = isControl(m_frameFlags & 0x0F) ? m_control : m_message;
    const std::size_t begin = target.size();
    if (begin + taken > target.capacity())
    {
      grow(target, begin + taken);
    }
    target.resize(begin + taken);
    for (std::size_t i = 0; i < taken; ++i)
    {
      // m_maskIndex carries across chunks: after 5 bytes of a frame, the next chunk's first byte
      // uses mask[1].
      target[begin + i] = static_cast<char>(static_cast<unsigned char>(bytes[at + i]) ^ m_mask[(m_maskIndex + i) & 3]);
    }
    m_maskIndex += taken;
    m_payloadLeft -= taken;
    at += taken;
    if (m_payloadLeft == 0)
    {
      endFrame(items);
    }
  }
}

void WebsocketFrameCodec::grow(std::string& target, std::size_t needed) const
{
  // At least doubled, so that a message sent in tiny fragments is copied a logarithmic number of
  // times, not once per fragment. Where a message ends is known once its last frame has begun:
  // up to then the message limit bounds the growth, from then on that frame's end, so that a
  // message of one frame, or whose last frame carries the most of it, holds little more than its
  // bytes.
  const std::uint64_t end = (m_frameFlags & FLAG_FIN) != 0 ? target.size() + m_payloadLeft : m_maxMessageBytes;
  // Reserved in an empty string, which takes what is asked: a string's own growth would double
  // also beyond that end.
  std::string grown;
  // Example: capacity 1000, needed 1100, non-final frame, large cap: reserve 2000. If instead it
  // is the final frame with size 1000 and 300 left: min(1300, 2000) = 1300.
  grown.reserve(static_cast<std::size_t>(
    std::min<std::uint64_t>(end, std::max<std::uint64_t>(needed, 2 * static_cast<std::uint64_t>(target.capacity())))));
  grown.assign(target);
  target.swap(grown);
}

bool WebsocketFrameCodec::beginPayload(std::vector<Item>& items)
{
  const unsigned char length7 = m_header[1] & LENGTH_BITS;
  std::size_t position = 2;
  std::uint64_t length = length7;
  if (length7 == LENGTH_16 || length7 == LENGTH_64)
  {
    const std::size_t count = length7 == LENGTH_16 ? 2 : 8;
    length = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
      // The extended length is big-endian.
      length = (length << 8) | m_header[position++];
    }
    // A 64-bit length must have its top bit clear.
    if (count == 8 && (length >> 63) != 0)
    {
      fail(PROTOCOL_ERROR, items);
      return false;
    }
  }
  // The mask follows the length at offset 2, 4 or 10; the earlier check ensured it is present.
  std::copy(m_header + position, m_header + position + 4, m_mask);
  m_frameFlags = m_header[0];
  // Reset so the next frame's header starts at m_header[0].
  m_headerBytes = 0;
  const int opcode = m_frameFlags & 0x0F;
  if (!isControl(opcode))
  {
    const bool continuation = opcode == OPCODE_CONTINUATION;
    // A continuation needs a message begun; a text or binary frame needs none begun.
    if (continuation != (m_messageFlags != 0))
    {
      fail(PROTOCOL_ERROR, items);
      return false;
    }
    // Compared before a byte of the payload is taken: the length is the peer's word only.
    const std::size_t held = continuation ? m_message.size() : 0;
    // Written as a subtraction so it cannot overflow; held never exceeds the cap. Example: cap
    // 1000, held 900, length 200 gives TOO_BIG.
    if (length > m_maxMessageBytes - held)
    {
      fail(TOO_BIG, items);
      return false;
    }
    if (!continuation)
    {
      // FIN is set whatever the first frame carried, so a text message reports 0x81 and a begun
      // message is never 0.
      m_messageFlags = FLAG_FIN | opcode;
      m_message.clear();
    }
  }
  else
  {
    m_control.clear();
  }
  m_inPayload = true;
  m_payloadLeft = length;
  m_maskIndex = 0;
  return true;
}

void WebsocketFrameCodec::endFrame(std::vector<Item>& items)
{
  m_inPayload = false;
  const int opcode = m_frameFlags & 0x0F;
  switch (opcode)
  {
    case OPCODE_PING:
      items.push_back(Item{PING, m_frameFlags, std::move(m_control)});
      break;
    case OPCODE_PONG:
      items.push_back(Item{PONG, m_frameFlags, std::move(m_control)});
      break;
    case OPCODE_CLOSE:
      items.push_back(Item{CLOSE, m_frameFlags, std::move(m_control)});
      break;
    default:
      // A non-final data frame only leaves its bytes in m_message.
      if ((m_frameFlags & FLAG_FIN) != 0)
      {
        items.push_back(Item{MESSAGE, m_messageFlags, std::move(m_message)});
        m_messageFlags = 0;
      }
      break;
  }
  m_control.clear();
  // The moved-from message buffer is cleared only once no message is being joined.
  if (m_messageFlags == 0)
  {
    m_message.clear();
  }
}

std::string WebsocketFrameCodec::encode(int flags, const char* payload, std::size_t size)
{
  std::string frame;
  // 10 is the largest unmasked header: 2 bytes plus an 8-byte length.
  frame.reserve(size + 10);
  frame.push_back(static_cast<char>(flags));
  // Example: size 300 gives 126, 0x01, 0x2C; 70000 gives 127 and eight bytes.
  if (size < LENGTH_16)
  {
    frame.push_back(static_cast<char>(size));
  }
  else if (size <= 0xFFFF)
  {
    frame.push_back(static_cast<char>(LENGTH_16));
    frame.push_back(static_cast<char>((size >> 8) & 0xFF));
    frame.push_back(static_cast<char>(size & 0xFF));
  }
  else
  {
    frame.push_back(static_cast<char>(LENGTH_64));
    for (int shift = 56; shift >= 0; shift -= 8)
    {
      frame.push_back(static_cast<char>((static_cast<std::uint64_t>(size) >> shift) & 0xFF));
    }
  }
  frame.append(payload, size);
  return frame;
}

std::string WebsocketFrameCodec::encodeClose(std::uint16_t status)
{
  // The status is big-endian: 1009 becomes 0x03, 0xF1.
  const char payload[2] = {static_cast<char>(status >> 8), static_cast<char>(status & 0xFF)};
  return encode(FLAG_FIN | OPCODE_CLOSE, payload, sizeof payload);
}

}  // namespace Net
}  // namespace Zuno
