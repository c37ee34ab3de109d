#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace qev::clients {

/// Whether `next` changes the stored content of a field (`stored` null: nothing stored yet).
///
/// Order does not count, multiplicity does: [a, b] and [b, a] are the same content, [a, a, b]
/// and [a, b, b] are not. Records compare with their own equality, member by member. Written out
/// instead of std::is_permutation, which needs an equivalence relation: a record holding a NaN
/// equals nothing, not even itself, so content that holds one always counts as changed.
/// Quadratic in the number of records at worst; linear while the order is kept.
template <class Record>
bool contentChanged(const std::vector<Record>* stored, const std::vector<Record>& next) {
    if (stored == nullptr || stored->size() != next.size()) {
        return true;
    }
    const auto equalTo = [](const Record& wanted) { return [&wanted](const Record& r) { return r == wanted; }; };
    // The common prefix needs no counting.
    auto storedRest = stored->begin();
    auto nextRest = next.begin();
    while (nextRest != next.end() && *nextRest == *storedRest) {
        ++nextRest;
        ++storedRest;
    }
    for (auto it = nextRest; it != next.end(); ++it) {
        if (std::any_of(nextRest, it, equalTo(*it))) {
            continue;  // counted with its first occurrence
        }
        const auto inStored = std::count_if(storedRest, stored->end(), equalTo(*it));
        if (inStored == 0 || inStored != std::count_if(it, next.end(), equalTo(*it))) {
            return true;
        }
    }
    return false;
}

}  // namespace qev::clients
