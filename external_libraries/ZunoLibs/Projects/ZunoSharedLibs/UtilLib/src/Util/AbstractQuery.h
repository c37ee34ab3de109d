#pragma once

namespace Zuno {
namespace Util {

/// A query that computes an output from an input and changes neither itself nor the input.
template <typename Input, typename Output>
class AbstractQuery
{
public:
  virtual Output execute(const Input& input) const = 0;
  virtual ~AbstractQuery() = default;
};

}  // namespace Util
}  // namespace Zuno
