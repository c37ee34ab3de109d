#include "Websocket/NewlineSplitStrategy.h"

namespace Zuno {
namespace Net {

namespace {

/// When a line break between two objects starts at position (just after a '}'), the position
/// of the '{' that follows it; else npos.
std::string::size_type nextObjectAfterLineBreak(const std::string& text, std::string::size_type position)
{
  while (position < text.size() && text[position] == '\r')
  {
    ++position;
  }
  const std::string::size_type lineFeeds = position;
  while (position < text.size() && text[position] == '\n')
  {
    ++position;
  }
  if (position == lineFeeds || position == text.size() || text[position] != '{')
  {
    return std::string::npos;
  }
  return position;
}

}  // namespace

NewlineSplitStrategy::NewlineSplitStrategy() : m_separator(ETX[0]) {}

bool NewlineSplitStrategy::splitJsonDataObjectString(const std::string& text, std::vector<std::string>& pieces) const
{
  Piece piece{0, 0, 0};
  while (findPiece(text, piece.next, piece))
  {
    pieces.emplace_back(text, piece.begin, piece.end - piece.begin);
  }
  return !pieces.empty();
}

bool NewlineSplitStrategy::findPiece(const std::string& text, std::size_t position, Piece& piece) const
{
  // A piece begins where the last one's cut ended; an empty one (an ETX at its start) is
  // passed over.
  std::string::size_type pieceBegin = position;
  while (position < text.size())
  {
    const char c = text[position];
    if (c == m_separator)
    {
      if (position > pieceBegin)
      {
        piece = Piece{pieceBegin, position, position + 1};
        return true;
      }
      pieceBegin = ++position;
    }
    else if (c == '}')
    {
      const std::string::size_type next = nextObjectAfterLineBreak(text, position + 1);
      if (next == std::string::npos)
      {
        ++position;
      }
      else
      {
        piece = Piece{pieceBegin, position + 1, next};
        return true;
      }
    }
    else
    {
      ++position;
    }
  }
  if (text.size() > pieceBegin)
  {
    piece = Piece{pieceBegin, text.size(), text.size()};
    return true;
  }
  return false;
}

}  // namespace Net
}  // namespace Zuno
