#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Command/HttpResponse.h"

namespace Zuno {
namespace Util {
class MessageSync;
}

/// The rendered answers of a service's GET and HEAD requests, kept on its data thread while
/// nothing changed the service's data, so that a repeated request is answered without its
/// query and without rendering. An answer is found by what its query read of the request: the
/// request target as received (path and query) and the local port.
///
/// Every kept answer was made while the data thread's change count (MessageSync::changeCount)
/// and the set of active log priorities had the values the store holds; when either differs,
/// every answer is dropped. So a kept answer is what the query would answer now, and it is
/// only kept when its query wrote no log line, so that the query would write none now either.
///
/// Bounded: at most CAPACITY answers (the least recently used is replaced), each body at most
/// MAX_BODY_BYTES.
///
/// Threads: used on the service's data thread only; no lock. The data thread must outlive it.
class RenderedAnswerStore
{
public:
  static constexpr std::size_t CAPACITY = 8;
  static constexpr std::size_t MAX_BODY_BYTES = 256 * 1024;

  /// One answer as the tag, 304, coding and HEAD steps need it.
  struct Answer
  {
    /// Status, content type and location; no body.
    Command::HttpResponse header;
    /// The body, uncoded.
    std::string body;
    unsigned int etag = 0;
  };

  explicit RenderedAnswerStore(const Util::MessageSync& dataThread) : m_dataThread(dataThread) {}

  /// The data thread whose change count the store follows.
  const Util::MessageSync& dataThread() const { return m_dataThread; }

  /// The answer kept for the target on the port, or null; valid until the next call. It first
  /// takes the data thread's change count and the active log priorities: when either differs
  /// from the store's, every answer is dropped and the store holds the new values.
  const Answer* find(const std::string& target, std::uint16_t port);
  /// Keeps the answer the query made after find missed for this target and port, under the
  /// values find took (its body within MAX_BODY_BYTES).
  void keep(const std::string& target, std::uint16_t port, Answer answer);

private:
  struct Entry
  {
    std::string target;
    std::uint16_t port = 0;
    std::uint64_t lastUse = 0;
    Answer answer;
  };

  const Util::MessageSync& m_dataThread;
  std::vector<Entry> m_entries;
  std::uint64_t m_changes = 0;
  unsigned m_logPriorities = 0;
  std::uint64_t m_uses = 0;
};

}  // namespace Zuno
