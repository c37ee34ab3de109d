#pragma once

// Where an element lives: its service, instance and resource, and its key there.

#include <cstdint>

namespace kpx::services::ovq::internal::datatypes {

template <class Key>
struct Reference {
    std::uint16_t serviceId = 0;
    std::uint16_t instanceId = 0;
    std::uint16_t resourceId = 0;
    Key key{};

    friend bool operator==(const Reference& a, const Reference& b) {
        return a.serviceId == b.serviceId && a.instanceId == b.instanceId && a.resourceId == b.resourceId &&
               a.key == b.key;
    }
    friend bool operator!=(const Reference& a, const Reference& b) { return !(a == b); }
};

}  // namespace kpx::services::ovq::internal::datatypes
