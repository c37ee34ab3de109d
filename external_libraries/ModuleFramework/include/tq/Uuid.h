#pragma once

#include <ThreadSafety/Mutex.h>

#include <array>
#include <cstdint>
#include <string>

namespace tq {

/// 16 bytes in text order (byte 0 gives the first two hex digits).
using Uuid = std::array<std::uint8_t, 16>;

/// 36 characters, lower-case hex, groups of 8-4-4-4-12 digits.
std::string convertToString(const Uuid& uuid);

/// Parses the 36-character text form; upper- and lower-case digits are accepted and the
/// four separator positions are not examined. Throws std::runtime_error("UUID string to
/// short/long!") for another length and std::exception for a character that is no hex digit.
Uuid convertToUuid(const std::string& text);

/// `width` lower-case hex digits of the value, most significant first, zero-padded.
template <typename T>
std::string convertToHexString(T value, unsigned short width) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(width, '0');
    auto v = static_cast<unsigned long long>(value);
    for (int i = width - 1; i >= 0 && v != 0; --i, v >>= 4) {
        text[static_cast<std::size_t>(i)] = digits[v & 0xF];
    }
    return text;
}

/// Random version-4 UUID texts; safe from any thread (one process-wide mutex).
class UuidGenerator final {
public:
    UuidGenerator() = delete;
    static std::string generateUuid();
};

/// A cyclic counter over a closed range: min, min + 1, …, max, min, …
class UniqueIdGenerator final {
public:
    UniqueIdGenerator();
    UniqueIdGenerator(unsigned int min, unsigned int max);

    unsigned int createUniqueId();
    /// The setters take no lock: set the bounds before the generator is shared.
    void setMinValue(unsigned int min);
    void setMaxValue(unsigned int max);
    unsigned int getMinValue() const { return min_; }
    unsigned int getMaxValue() const { return max_; }

private:
    unsigned int min_;
    unsigned int max_;
    unsigned int next_ QEV_GUARDED_BY(mutex_);
    qev::Mutex mutex_;
};

}  // namespace tq
