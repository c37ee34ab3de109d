#pragma once

#include "Websocket/ISplitStrategy.h"

namespace Zuno {
namespace Net {

/// Cuts between two JSON objects that stand on lines of their own: a closing brace, any number
/// of carriage returns, one or more line feeds and an opening brace separate two pieces (the
/// line breaks belong to neither); an ETX cuts as well. A blank or tab beside the line feed,
/// a line break elsewhere, or "}{" without a line break do not cut; empty pieces are dropped.
/// The text is read once from left to right. Stateless after construction: any thread.
class NewlineSplitStrategy : public ISplitStrategy
{
public:
  NewlineSplitStrategy();

  bool splitJsonDataObjectString(const std::string& text, std::vector<std::string>& pieces) const override;
  bool findPiece(const std::string& text, std::size_t position, Piece& piece) const override;

private:
  char m_separator;
};

}  // namespace Net
}  // namespace Zuno
