#include "Websocket/NewlineSplitStrategy.h"

namespace Zuno {
namespace Net {

namespace {

void appendPiece(const std::string& text, std::string::size_type begin, std::string::size_type end,
                 std::vector<std::string>& pieces)
{
  if (end > begin)
  {
    pieces.emplace_back(text, begin, end - begin);
  }
}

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
  std::string::size_type pieceBegin = 0;
  std::string::size_type position = 0;
  while (position < text.size())
  {
    const char c = text[position];
    if (c == m_separator)
    {
      appendPiece(text, pieceBegin, position, pieces);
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
        appendPiece(text, pieceBegin, position + 1, pieces);
        pieceBegin = position = next;
      }
    }
    else
    {
      ++position;
    }
  }
  appendPiece(text, pieceBegin, text.size(), pieces);
  return !pieces.empty();
}

}  // namespace Net
}  // namespace Zuno
