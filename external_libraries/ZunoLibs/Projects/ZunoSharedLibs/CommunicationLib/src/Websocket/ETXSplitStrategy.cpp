/*
 * Cuts a text into the pieces between ETX marks: findPiece finds them one at a time and
 * splitJsonDataObjectString collects them.
 */
#include "Websocket/ETXSplitStrategy.h"

namespace Zuno {
namespace Net {

const std::string ETX("\x03");

ETXSplitStrategy::ETXSplitStrategy() : m_separator(ETX) {}

bool ETXSplitStrategy::splitJsonDataObjectString(const std::string& text, std::vector<std::string>& pieces) const
{
  Piece piece{0, 0, 0};
  while (findPiece(text, piece.next, piece))
  {
    pieces.emplace_back(text, piece.begin, piece.end - piece.begin);
  }
  return !pieces.empty();
}

bool ETXSplitStrategy::findPiece(const std::string& text, std::size_t position, Piece& piece) const
{
  while (position < text.size())
  {
    std::string::size_type end = text.find(m_separator, position);
    if (end == std::string::npos)
    {
      end = text.size();
    }
    if (end > position)
    {
      piece = Piece{position, end, end == text.size() ? end : end + m_separator.size()};
      return true;
    }
    // An empty piece is stepped over. For "a", ETX, ETX, "b", the first piece is [0,1) with next
    // 2. Position 2 is then skipped, and the second piece is [3,4).
    position = end + m_separator.size();
  }
  return false;
}

}  // namespace Net
}  // namespace Zuno
