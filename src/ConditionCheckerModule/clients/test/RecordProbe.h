#pragma once

// Member values for tests that fill every member of a record and of its platform element
// alike, from the vehicle service table: the probe (the largest number of the member's type, all
// 32 bits of an enumeration set so that no enumerator names it, -1 for a signed number, true, a
// long text) and another value (0, false, an empty text).

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>

namespace clienttest {

template <class T>
T probe() {
    if constexpr (std::is_enum_v<T>) {
        return static_cast<T>(probe<std::underlying_type_t<T>>());
    } else if constexpr (std::is_same_v<T, std::string>) {
        return std::string(300, 'V') + "in";
    } else if constexpr (std::is_same_v<T, bool>) {
        return true;
    } else if constexpr (std::is_signed_v<T>) {
        return T{-1};
    } else {
        return std::numeric_limits<T>::max();
    }
}

template <class T>
void fillProbe(std::optional<T>& member) {
    member = probe<T>();
}

template <class T>
void fillOther(std::optional<T>& member) {
    member = T{};
}

}  // namespace clienttest
