#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>

namespace qev::diag {

/// The life cycle the diagnostic services share, on the status byte of tq::Service. Each step
/// moves the status when it is allowed from the current one and reports whether it was; the
/// life cycle runs on one thread at a time.
struct ServiceLifecycle {
    static constexpr std::uint8_t NOT_INITIALIZED = 0;
    static constexpr std::uint8_t INITIALIZED = 1;
    static constexpr std::uint8_t RUNNING = 2;
    static constexpr std::uint8_t STOPPED = 3;

    static bool move(std::atomic<std::uint8_t>& status, std::initializer_list<std::uint8_t> from, std::uint8_t to) {
        for (const std::uint8_t allowed : from) {
            if (status == allowed) {
                status = to;
                return true;
            }
        }
        return false;
    }

    static bool initialize(std::atomic<std::uint8_t>& status) { return move(status, {NOT_INITIALIZED}, INITIALIZED); }
    static bool start(std::atomic<std::uint8_t>& status) { return move(status, {INITIALIZED, STOPPED}, RUNNING); }
    static bool stop(std::atomic<std::uint8_t>& status) { return move(status, {RUNNING}, STOPPED); }
    static bool reinitialize(std::atomic<std::uint8_t>& status) { return move(status, {STOPPED}, INITIALIZED); }
    static bool shutdown(std::atomic<std::uint8_t>& status) {
        return move(status, {INITIALIZED, STOPPED}, NOT_INITIALIZED);
    }
};

}  // namespace qev::diag
