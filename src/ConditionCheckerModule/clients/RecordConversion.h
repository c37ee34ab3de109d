#pragma once

#include <optional>
#include <type_traits>

namespace qev::clients {

/// Carries one member of a platform element into the record: present stays present with the
/// same value (an enumeration as its number), absent stays absent. No range check, no scaling.
template <class To, class From>
void carry(std::optional<To>& to, const std::optional<From>& from) {
    if (!from) {
        return;
    }
    if constexpr (std::is_enum_v<From>) {
        to = static_cast<To>(static_cast<std::underlying_type_t<From>>(*from));
    } else {
        to = *from;
    }
}

}  // namespace qev::clients
