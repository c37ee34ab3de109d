#pragma once

#include <utility>
#include <vector>

namespace kpx::services::ovq::triggernotification::provider::detail {

/// The conversion applied to each item, in the same order.
template <class To, class From, class Convert>
std::vector<To> mapEach(const std::vector<From>& items, Convert&& convert) {
    std::vector<To> converted;
    converted.reserve(items.size());
    for (const auto& item : items) {
        converted.push_back(convert(item));
    }
    return converted;
}

}  // namespace kpx::services::ovq::triggernotification::provider::detail
