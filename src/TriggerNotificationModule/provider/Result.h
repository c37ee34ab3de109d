#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace kpx::services::ovq::internal::datatypes {

/// The element handle type of a cache; each cache header specialises it.
template <class Cache>
struct CacheElementOf;

/// Answer of a cache read: code 0 success, 404 nothing found, and the snapshots found.
template <class Cache>
struct Result {
    std::uint16_t code = 0;
    std::vector<std::shared_ptr<typename CacheElementOf<Cache>::type>> elements;
};

}  // namespace kpx::services::ovq::internal::datatypes
