#pragma once

// One optional attribute of a parameter element with its state: kUndefined while it was never
// written, kDefined once a value or an explicit absence was assigned.

#include <cstdint>
#include <optional>
#include <utility>

namespace kpx::services::ovq::internal::datatypes {

template <class T>
class Property final {
public:
    static constexpr std::uint8_t kDefined = 0;
    static constexpr std::uint8_t kUndefined = 4;

    Property() = default;

    /// Takes the engagement and the value; the property is defined afterwards.
    Property& operator=(std::optional<T> value) {
        value_ = std::move(value);
        state_ = kDefined;
        return *this;
    }

    const std::optional<T>& value() const noexcept { return value_; }
    bool has_value() const noexcept { return value_.has_value(); }
    std::uint8_t state() const noexcept { return state_; }

    friend bool operator==(const Property& a, const Property& b) { return a.value_ == b.value_ && a.state_ == b.state_; }

private:
    std::optional<T> value_;
    std::uint8_t state_ = kUndefined;
};

}  // namespace kpx::services::ovq::internal::datatypes
