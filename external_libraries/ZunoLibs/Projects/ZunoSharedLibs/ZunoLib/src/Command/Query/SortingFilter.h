#pragma once

#include <algorithm>
#include <functional>
#include <utility>

#include "Util/AbstractFilter.h"

namespace Zuno {
namespace Command {

/// Sorts a copy of a list with a comparator it holds by value. The sort is stable: elements the
/// comparator finds equal keep their order, so paging over the result neither skips nor repeats
/// one. Element is the list's element type.
template <typename Container, typename Compare, typename Element = typename Container::value_type>
class SortingFilter : public Util::AbstractFilter<Container>
{
public:
  explicit SortingFilter(Compare compare) : m_compare(std::move(compare)) {}

  Container execute(const Container& input) const override
  {
    Container sorted(input);
    sort(sorted);
    return sorted;
  }

  /// The same sort in place.
  void sort(Container& list) const
  {
    std::stable_sort(list.begin(), list.end(), [this](const Element& a, const Element& b) { return m_compare(a, b); });
  }

private:
  Compare m_compare;
};

}  // namespace Command
}  // namespace Zuno
