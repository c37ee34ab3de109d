#pragma once

#include "Util/AbstractQuery.h"

namespace Zuno {
namespace Util {

/// A query whose output is a container of the input's kind, such as a sorted copy.
template <typename Container>
class AbstractFilter : public AbstractQuery<Container, Container>
{
};

}  // namespace Util
}  // namespace Zuno
