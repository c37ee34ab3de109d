#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Zuno {
namespace Net {

/// Reads the frames a client sends on one WebSocket connection (RFC 6455) from whatever bytes
/// have arrived, however they are cut: a frame waits in the codec until its announced length
/// is complete, the fragments of a message are joined into one message, and the control
/// frames between them are handed on at once. A message longer than the cap is refused as soon
/// as a frame announces it, before its bytes are read. A client's frames must be masked, carry
/// no reserved bits (no extension is agreed) and use a known opcode; a control frame must be
/// final and at most 125 bytes; a continuation needs a message begun and a new message needs
/// the last one ended. Anything else is a protocol error. After an error the codec takes no
/// more bytes.
///
/// It also writes the frames a server sends (never masked).
///
/// Threads: one codec belongs to one connection and is used by one thread at a time; encode
/// and encodeClose keep no state.
class WebsocketFrameCodec
{
public:
  enum Kind
  {
    MESSAGE,         ///< a complete text or binary message (fragments joined)
    PING,            ///< control frames, each with its own payload
    PONG,
    CLOSE,
    TOO_BIG,         ///< a message beyond the cap was announced (close with 1009)
    PROTOCOL_ERROR   ///< a frame RFC 6455 does not allow here (close with 1002)
  };

  /// What the bytes gave, in the order they gave it. flags: the first header byte of the
  /// frame that began it, with the FIN bit (0x81 for a text message, 0x89 for a PING).
  struct Item
  {
    Kind kind;
    int flags;
    std::string payload;
  };

  static const int FLAG_FIN = 0x80;
  static const int OPCODE_CONTINUATION = 0x0;
  static const int OPCODE_TEXT = 0x1;
  static const int OPCODE_BINARY = 0x2;
  static const int OPCODE_CLOSE = 0x8;
  static const int OPCODE_PING = 0x9;
  static const int OPCODE_PONG = 0xA;
  /// The most a control frame carries.
  static const std::size_t MAX_CONTROL_PAYLOAD = 125;

  /// maxMessageBytes: the most payload bytes of one message, all its fragments together.
  explicit WebsocketFrameCodec(std::size_t maxMessageBytes);

  /// Reads the bytes and appends what they complete to items. An error is the last item ever.
  void read(const char* bytes, std::size_t size, std::vector<Item>& items);

  /// Drops what it holds, at once: the connection ended. It takes no more bytes.
  void discard();

  /// Bytes of an unfinished frame or message are held.
  bool inProgress() const;
  /// Bytes allocated for the unfinished message (0 when none is begun): grown at least twofold
  /// when it is full, so at most about twice the bytes it holds, never beyond the message limit,
  /// and by its last frame no further than that frame's end.
  std::size_t heldBytes() const;
  /// Payload bytes the frame being read still lacks; as many as a message may hold while no
  /// frame's payload is under way (its length is not known yet).
  std::size_t bytesToFrameEnd() const;

  /// One unmasked, final frame of the server: header byte flags (FIN and opcode), the length
  /// in the shortest of its three forms, the payload.
  static std::string encode(int flags, const char* payload, std::size_t size);
  /// A CLOSE frame with the status code and no reason.
  static std::string encodeClose(std::uint16_t status);

private:
  /// Header bytes still missing for the frame begun, given the first two.
  std::size_t headerLength() const;
  /// Makes room in target (the message or the control frame being read) for needed bytes.
  void grow(std::string& target, std::size_t needed) const;
  /// Checks the complete header and prepares the payload; false with items appended on an error.
  bool beginPayload(std::vector<Item>& items);
  void endFrame(std::vector<Item>& items);
  void fail(Kind kind, std::vector<Item>& items);

  const std::size_t m_maxMessageBytes;
  bool m_failed = false;
  /// The header of the frame being read, up to 14 bytes.
  unsigned char m_header[14] = {};
  std::size_t m_headerBytes = 0;
  bool m_inPayload = false;
  std::uint64_t m_payloadLeft = 0;
  unsigned char m_mask[4] = {};
  std::size_t m_maskIndex = 0;
  int m_frameFlags = 0;
  /// The message being joined (its first frame's flags, or 0 when none is begun).
  int m_messageFlags = 0;
  std::string m_message;
  std::string m_control;
};

}  // namespace Net
}  // namespace Zuno
