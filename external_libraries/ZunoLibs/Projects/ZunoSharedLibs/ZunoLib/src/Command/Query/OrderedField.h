#pragma once

#include <cstdint>
#include <string>

namespace Zuno {
namespace Command {

/// One member to sort by: "-name" sorts descending by name, anything else ascending by the
/// whole text (nothing is trimmed).
class OrderedField
{
public:
  enum Order : std::uint32_t
  {
    ASCENDING = 0,
    DESCENDING = 1
  };

  explicit OrderedField(const std::string& text);

  const std::string& getName() const { return m_name; }
  Order getOrder() const { return m_order; }
  bool isOrderDescending() const { return m_order == DESCENDING; }

private:
  std::string m_name;
  Order m_order;
};

}  // namespace Command
}  // namespace Zuno
