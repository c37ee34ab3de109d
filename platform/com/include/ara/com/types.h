#pragma once

// Stand-in of the platform's communication types that proxies and their users share.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ara::com {

namespace internal {
class LocalBus;
}

/// Names one instance of a service; "*" in a search stands for any instance.
class InstanceIdentifier final {
public:
    explicit InstanceIdentifier(std::string_view value) : value_(value) {}

    std::string_view ToString() const noexcept { return value_; }

    bool operator==(const InstanceIdentifier& other) const noexcept { return value_ == other.value_; }
    bool operator!=(const InstanceIdentifier& other) const noexcept { return value_ != other.value_; }
    bool operator<(const InstanceIdentifier& other) const noexcept { return value_ < other.value_; }

private:
    std::string value_;
};

/// Subscription state of a proxy field, as the platform reports it.
enum class SubscriptionState : std::uint8_t { kSubscribed = 0, kNotSubscribed = 1, kSubscriptionPending = 2 };

template <class HandleType>
using ServiceHandleContainer = std::vector<HandleType>;

/// Called on the platform's find-service thread with the complete list of available handles.
template <class HandleType>
using FindServiceHandler = std::function<void(ServiceHandleContainer<HandleType>)>;

/// Called on the platform's event thread when a subscribed field has new samples.
using EventReceiveHandler = std::function<void()>;

template <class T>
using SamplePtr = std::shared_ptr<T>;

/// Identifies one running find-service search, to stop it. Copyable; a default-made handle
/// names no search.
class FindServiceHandle final {
public:
    FindServiceHandle() = default;
    FindServiceHandle(std::uint64_t searchId, std::weak_ptr<internal::LocalBus> bus)
        : searchId_(searchId), bus_(std::move(bus)) {}

    std::uint64_t searchId() const noexcept { return searchId_; }
    std::shared_ptr<internal::LocalBus> bus() const noexcept { return bus_.lock(); }

    bool operator==(const FindServiceHandle& other) const noexcept { return searchId_ == other.searchId_; }
    bool operator!=(const FindServiceHandle& other) const noexcept { return searchId_ != other.searchId_; }

private:
    std::uint64_t searchId_ = 0;
    std::weak_ptr<internal::LocalBus> bus_;
};

}  // namespace ara::com
