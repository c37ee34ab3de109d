// The re-evaluation lists of the resources: for each resource, the conditions that read it and
// the parameter re-checks that take their values from it, in evaluation order. They come with
// the conditions; while none is compiled in, every list is empty.

#include "ConditionCheckerModule/SwitchOnOffChecker.h"

namespace qev {

const SwitchOnOffChecker::ReevaluationLists& SwitchOnOffChecker::builtInReevaluationLists() {
    static constexpr ReevaluationLists lists{};
    return lists;
}

}  // namespace qev
