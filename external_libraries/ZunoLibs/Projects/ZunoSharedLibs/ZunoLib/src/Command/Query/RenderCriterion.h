#pragma once

#include "Command/Query/QueryParameter.h"

namespace Zuno {
namespace Command {

/// A criterion that shapes an answer: field selection, sorting, paging, expansion.
class RenderCriterion : public QueryParameter
{
};

}  // namespace Command
}  // namespace Zuno
