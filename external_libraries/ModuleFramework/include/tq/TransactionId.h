#pragma once

#include <tq/log/LogStream.h>

#include <atomic>
#include <cstdint>
#include <ostream>

namespace tq {

/// The id of one piece of work; it follows the work through every module and log line.
class TransactionId final {
public:
    static constexpr std::uint32_t INVALID_ID = 0xFFFFFFFFu;

    constexpr TransactionId() noexcept = default;
    constexpr TransactionId(std::uint32_t value) noexcept : value_(value) {}  // NOLINT: ids convert freely

    constexpr std::uint32_t getValue() const noexcept { return value_; }
    constexpr bool isValid() const noexcept { return value_ != INVALID_ID; }

    friend constexpr bool operator==(TransactionId a, TransactionId b) noexcept { return a.value_ == b.value_; }
    friend constexpr bool operator!=(TransactionId a, TransactionId b) noexcept { return a.value_ != b.value_; }

private:
    std::uint32_t value_ = INVALID_ID;
};

/// "INVALID_ID" for the invalid id, else the decimal value.
std::ostream& operator<<(std::ostream& out, const TransactionId& id);
log::LogStream& operator<<(log::LogStream& out, const TransactionId& id);

/// The one process-wide source of transaction ids; safe from any thread.
class TransactionIdGenerator final {
public:
    /// 0, 1, 2, … 4294967294, 0, …: never the invalid id.
    TransactionId createTransactionId() noexcept;
    /// Replaces the counter; returns the value it replaced.
    TransactionId setCurrentTransactionId(TransactionId id) noexcept;

private:
    std::atomic<std::uint32_t> next_{0};
};

}  // namespace tq
