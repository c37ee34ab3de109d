/*
 * Splits a sort field text into its member name and direction.
 */
#include "Command/Query/OrderedField.h"

namespace Zuno {
namespace Command {

// "-price" gives name "price" descending; "-" alone gives an empty name descending, and "" gives
// an empty name ascending.
OrderedField::OrderedField(const std::string& text)
  : m_name(!text.empty() && text[0] == '-' ? text.substr(1) : text)
  , m_order(!text.empty() && text[0] == '-' ? DESCENDING : ASCENDING)
{
}

}  // namespace Command
}  // namespace Zuno
