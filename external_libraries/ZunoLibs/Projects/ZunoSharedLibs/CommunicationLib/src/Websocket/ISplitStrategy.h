#pragma once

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
  virtual ~ISplitStrategy() = default;

  /// Appends the pieces of text to pieces; true when pieces is not empty afterwards.
  virtual bool splitJsonDataObjectString(const std::string& text, std::vector<std::string>& pieces) const = 0;
};

}  // namespace Net
}  // namespace Zuno
