#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace Zuno {
namespace Command {
class WebSocketResponseObject;
}

namespace Service {

/// A fixed-size digest (SHA-256) of exactly what an equality rule of notifications looks at,
/// so that an on-change subscription keeps 32 bytes of what it sent instead of the sent data.
///
/// The digest is taken over an unambiguous encoding (every value tagged, every text and list
/// prefixed with its length) of:
/// - a page (a notification with a "paging" block), under either rule: its whole content
///   (SubscriptionObject::pageText);
/// - OBJECT_RULE (SubscriptionObject::isEqualData): the data's top level with every member;
///   below it objects only by "id", "name" and "uri" (present or not, and their text), arrays
///   position by position; plain values by their text (or as empty);
/// - LIST_RULE (SubscriptionObject::isEqualDataList): the number of items and, for each,
///   whether it has an "id" and the id's text.
/// Equal fingerprints therefore mean that the rule says equal; where the rule says equal for
/// values the encoding tells apart (a number and its text, an identity member missing on one
/// side only), the fingerprints differ and the client gets a notification too many, never one
/// too few. A client writes the texts that are digested (a channel's name): a digest nobody
/// can make collide on purpose is what keeps one from hiding a change from every subscriber.
///
/// A notification the rule could never call equal to another (a list without an item array)
/// or cannot compare at all (an item that is no object, a null id: the rule's conversion
/// error) has no fingerprint: it always counts as new.
///
/// Threads: a value; of is a pure function of the notification, which it only reads.
class NotificationFingerprint
{
public:
  enum Rule
  {
    OBJECT_RULE,
    LIST_RULE
  };

  using Digest = std::array<std::uint8_t, 32>;

  /// The notification's fingerprint under the rule, or none (see above).
  static std::optional<NotificationFingerprint> of(const Command::WebSocketResponseObject& notification, Rule rule);

  bool operator==(const NotificationFingerprint& other) const { return m_digest == other.m_digest; }
  bool operator!=(const NotificationFingerprint& other) const { return !(*this == other); }

  const Digest& digest() const { return m_digest; }

private:
  explicit NotificationFingerprint(const Digest& digest) : m_digest(digest) {}

  Digest m_digest;
};

}  // namespace Service
}  // namespace Zuno
