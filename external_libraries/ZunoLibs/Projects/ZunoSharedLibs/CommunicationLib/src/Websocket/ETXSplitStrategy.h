#pragma once

#include "Websocket/ISplitStrategy.h"

namespace Zuno {
namespace Net {

/// Cuts at every ETX; empty pieces are dropped, nothing is trimmed. Stateless after
/// construction: any thread.
class ETXSplitStrategy : public ISplitStrategy
{
public:
  ETXSplitStrategy();

  bool splitJsonDataObjectString(const std::string& text, std::vector<std::string>& pieces) const override;
  bool findPiece(const std::string& text, std::size_t position, Piece& piece) const override;

private:
  std::string m_separator;
};

}  // namespace Net
}  // namespace Zuno
