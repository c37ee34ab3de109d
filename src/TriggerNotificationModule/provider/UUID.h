#pragma once

// The 16-byte UUID that names an element of the provider layer, with its text form (36
// lower-case hex characters) and its key form on the service interface (16 bytes in the same
// order). The order is a byte-wise comparison, first byte most significant: the caches sort
// their elements by it.

#include <tq/Uuid.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kpx::services::ovq::internal::datatypes {

/// The key form of a UUID on the service interface.
using UUIDKey = std::array<std::uint8_t, 16>;

class UUID final {
public:
    /// The nil UUID: all 16 bytes zero.
    UUID() = default;
    explicit UUID(const tq::Uuid& bytes) : bytes_(bytes) {}
    /// Throws the std::runtime_error of tq::convertToUuid for a text that is not 36 long.
    explicit UUID(const std::string& text);
    UUID& operator=(const UUIDKey& key) {
        bytes_ = key;
        return *this;
    }

    const std::array<std::uint8_t, 16>& bytes() const noexcept { return bytes_; }

    /// The nil UUID, built once from its text form.
    static const UUID& nil();

    friend bool operator==(const UUID& a, const UUID& b) noexcept;
    friend bool operator!=(const UUID& a, const UUID& b) noexcept { return !(a == b); }
    friend bool operator<(const UUID& a, const UUID& b) noexcept;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

std::string ToString(const UUID& uuid);
UUID fromKey(const UUIDKey& key);
UUIDKey toKey(const UUID& uuid);
std::vector<UUID> fromKey(const std::vector<UUIDKey>& keys);
std::vector<UUIDKey> toKey(const std::vector<UUID>& uuids);

}  // namespace kpx::services::ovq::internal::datatypes
