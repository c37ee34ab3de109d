/*
 * Splits the $sortby text into fields at each comma, and supplies the shared default order used by
 * requests without $sortby.
 */
#include "Command/Query/SortingParameter.h"

namespace Zuno {
namespace Command {

SortingParameter::SortingParameter(const std::string& text)
{
  std::size_t start = 0;
  while (start < text.size())
  {
    const std::size_t comma = text.find(',', start);
    const std::size_t end = comma == std::string::npos ? text.size() : comma;
    m_fields.emplace_back(text.substr(start, end - start));
    // Stopping at the last piece means a trailing comma adds no field: for "a,", start becomes 2,
    // equal to the size, so the loop ends.
    if (comma == std::string::npos)
    {
      break;
    }
    start = comma + 1;
  }
}

SortingParameter::SortingParameter(const OrderedField& field) : m_fields{field}
{
}

SortingParameter::~SortingParameter() = default;

const SortingParameter& SortingParameter::defaultOrder()
{
  static const SortingParameter order(OrderedField(" "));
  return order;
}

}  // namespace Command
}  // namespace Zuno
