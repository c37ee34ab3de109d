#pragma once

#include "Command/Query/QueryParameter.h"

namespace Zuno {
namespace Command {

/// A criterion that chooses the objects of an answer: free-text and attribute search.
class SearchCriterion : public QueryParameter
{
};

}  // namespace Command
}  // namespace Zuno
