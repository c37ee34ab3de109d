#pragma once

#include <memory>
#include <stdexcept>
#include <string>

namespace kpx::services::ovq::triggernotification::provider::detail {

/// The provider layer's misuse error: its text begins "OVQ runtime_error: ".
[[noreturn]] inline void throwOvqError(const std::string& what) {
    throw std::runtime_error("OVQ runtime_error: " + what);
}

/// The Impl of a handle, or the misuse error when the handle was moved from.
template <class Impl>
Impl& checkedImpl(const std::unique_ptr<Impl>& impl) {
    if (!impl) {
        throwOvqError("empty handle");
    }
    return *impl;
}

}  // namespace kpx::services::ovq::triggernotification::provider::detail
