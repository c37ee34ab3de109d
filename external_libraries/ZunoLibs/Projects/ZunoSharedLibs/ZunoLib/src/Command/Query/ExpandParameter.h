#pragma once

#include "Command/Query/RenderCriterion.h"

namespace Zuno {
namespace Command {

/// The $expand criterion: how deep the objects an answer refers to are written out, as a level
/// (LevelExpansion) or as a list of properties (PropertyExpansion).
class ExpandParameter : public RenderCriterion
{
};

}  // namespace Command
}  // namespace Zuno
