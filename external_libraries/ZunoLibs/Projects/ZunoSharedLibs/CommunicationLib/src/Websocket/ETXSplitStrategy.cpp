#include "Websocket/ETXSplitStrategy.h"

namespace Zuno {
namespace Net {

const std::string ETX("\x03");

ETXSplitStrategy::ETXSplitStrategy() : m_separator(ETX) {}

bool ETXSplitStrategy::splitJsonDataObjectString(const std::string& text, std::vector<std::string>& pieces) const
{
  std::string::size_type start = 0;
  while (start < text.size())
  {
    std::string::size_type end = text.find(m_separator, start);
    if (end == std::string::npos)
    {
      end = text.size();
    }
    if (end > start)
    {
      pieces.emplace_back(text, start, end - start);
    }
    start = end + m_separator.size();
  }
  return !pieces.empty();
}

}  // namespace Net
}  // namespace Zuno
