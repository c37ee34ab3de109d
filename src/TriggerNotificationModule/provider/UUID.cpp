#include "TriggerNotificationModule/provider/UUID.h"

#include <cstring>

namespace kpx::services::ovq::internal::datatypes {

UUID::UUID(const std::string& text) : bytes_(tq::convertToUuid(text)) {}

const UUID& UUID::nil() {
    static const UUID nilUuid(std::string("00000000-0000-0000-0000-000000000000"));
    return nilUuid;
}

bool operator==(const UUID& a, const UUID& b) noexcept { return a.bytes_ == b.bytes_; }

bool operator<(const UUID& a, const UUID& b) noexcept {
    return std::memcmp(a.bytes_.data(), b.bytes_.data(), a.bytes_.size()) < 0;
}

std::string ToString(const UUID& uuid) { return tq::convertToString(uuid.bytes()); }

UUID fromKey(const UUIDKey& key) { return UUID(key); }

UUIDKey toKey(const UUID& uuid) { return uuid.bytes(); }

std::vector<UUID> fromKey(const std::vector<UUIDKey>& keys) {
    std::vector<UUID> uuids;
    uuids.reserve(keys.size());
    for (const auto& key : keys) {
        uuids.push_back(fromKey(key));
    }
    return uuids;
}

std::vector<UUIDKey> toKey(const std::vector<UUID>& uuids) {
    std::vector<UUIDKey> keys;
    keys.reserve(uuids.size());
    for (const auto& uuid : uuids) {
        keys.push_back(toKey(uuid));
    }
    return keys;
}

}  // namespace kpx::services::ovq::internal::datatypes
