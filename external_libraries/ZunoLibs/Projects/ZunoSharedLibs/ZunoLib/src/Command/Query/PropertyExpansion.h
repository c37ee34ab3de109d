#pragma once

#include <string>
#include <vector>

#include "Command/Query/ExpandParameter.h"

namespace Zuno {
namespace Command {

/// $expand with property names: the text split at ",", pieces trimmed, empty ones dropped.
/// Always valid.
class PropertyExpansion : public ExpandParameter
{
public:
  explicit PropertyExpansion(const std::string& text);
  ~PropertyExpansion() override;

  const std::vector<std::string>& getFieldsExpansion() const { return m_properties; }

private:
  std::vector<std::string> m_properties;
};

}  // namespace Command
}  // namespace Zuno
