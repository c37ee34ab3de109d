#pragma once

namespace Zuno {
namespace Util {

/// Gives the memory the heap keeps after large releases back to the system: glibc keeps what a
/// flood of input or a closed connection's subscriptions left behind in its arenas otherwise.
///
/// A trim walks the whole heap under the allocator's locks, so it runs only where nobody waits
/// for the trimming thread and no lock is held: a source that has released enough asks for it
/// (request), and the WebSocket worker, between two items, carries it out (requested, trim).
///
/// Threads: request on any thread; requested and trim on the trimming thread. One atomic flag,
/// no lock.
class HeapTrim
{
public:
  HeapTrim() = delete;

  /// Asks for a trim at the trimming thread's next chance.
  static void request();
  /// Whether a trim was asked for since the last one. Changes nothing.
  static bool requested();
  /// Clears the request and trims.
  static void trim();
};

}  // namespace Util
}  // namespace Zuno
