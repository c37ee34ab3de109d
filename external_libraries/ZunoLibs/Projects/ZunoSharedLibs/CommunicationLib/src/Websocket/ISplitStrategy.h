#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Zuno {
namespace Net {

/// The cut mark of the split strategies: the ETX control character.
extern const std::string ETX;

/// How a received WebSocket text is cut into single JSON message texts.
class ISplitStrategy
{
public:
  /// A piece of a text: its bytes are [begin, end), and the search for the next piece goes on
  /// from next (past the cut mark that ended it).
  struct Piece
  {
    std::size_t begin;
    std::size_t end;
    std::size_t next;
  };

  virtual ~ISplitStrategy() = default;

  /// Appends the pieces of text to pieces; true when pieces is not empty afterwards.
  virtual bool splitJsonDataObjectString(const std::string& text, std::vector<std::string>& pieces) const = 0;
  /// The first piece of text from position on (position: 0, or the next of a piece found
  /// before); false when none is left. Finds the pieces splitJsonDataObjectString appends, one
  /// at a time.
  virtual bool findPiece(const std::string& text, std::size_t position, Piece& piece) const = 0;
};

}  // namespace Net
}  // namespace Zuno
