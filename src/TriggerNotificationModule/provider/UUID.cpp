/*
 * Implements UUID construction and ordering, with conversions between bytes and text through the
 * tq helpers. Also converts to and from the 16-byte key form used on the service interface, one
 * UUID at a time or a whole list through mapEach.
 */
#include "TriggerNotificationModule/provider/UUID.h"

#include "TriggerNotificationModule/provider/detail/MapEach.h"

#include <cstring>

namespace kpx::services::ovq::internal::datatypes {

UUID::UUID(const std::string& text) : bytes_(tq::convertToUuid(text)) {}

// As a function-local static, it is initialized once, even when the first calls come from several
// threads.
const UUID& UUID::nil() {
    static const UUID nilUuid(std::string("00000000-0000-0000-0000-000000000000"));
    return nilUuid;
}

bool operator==(const UUID& a, const UUID& b) noexcept { return a.bytes_ == b.bytes_; }

// memcmp compares unsigned bytes, so a UUID whose first byte is 0x01 sorts before one starting
// with 0x80, whatever the later bytes are.
bool operator<(const UUID& a, const UUID& b) noexcept {
    return std::memcmp(a.bytes_.data(), b.bytes_.data(), a.bytes_.size()) < 0;
}

std::string ToString(const UUID& uuid) { return tq::convertToString(uuid.bytes()); }

UUID fromKey(const UUIDKey& key) { return UUID(key); }

UUIDKey toKey(const UUID& uuid) { return uuid.bytes(); }

std::vector<UUID> fromKey(const std::vector<UUIDKey>& keys) {
    return triggernotification::provider::detail::mapEach<UUID>(keys, [](const UUIDKey& key) { return fromKey(key); });
}

std::vector<UUIDKey> toKey(const std::vector<UUID>& uuids) {
    return triggernotification::provider::detail::mapEach<UUIDKey>(uuids,
                                                                   [](const UUID& uuid) { return toKey(uuid); });
}

}  // namespace kpx::services::ovq::internal::datatypes
