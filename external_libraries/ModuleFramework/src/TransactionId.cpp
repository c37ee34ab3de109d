/*
 * Prints transaction ids to standard and log streams, writing INVALID_ID for invalid ones. It also
 * hands out ids from an atomic counter shared by all threads, using relaxed ordering since only
 * uniqueness of each value matters.
 */
#include <tq/MessageCommon.h>
#include <tq/TransactionId.h>

namespace tq {

std::ostream& operator<<(std::ostream& out, const TransactionId& id) {
    if (!id.isValid()) {
        return out << "INVALID_ID";
    }
    return out << id.getValue();
}

log::LogStream& operator<<(log::LogStream& out, const TransactionId& id) {
    if (!id.isValid()) {
        return out << "INVALID_ID";
    }
    return out << id.getValue();
}

TransactionId TransactionIdGenerator::createTransactionId() noexcept {
    // fetch_add returns the old value and wraps, so after the largest value the counter comes
    // round to INVALID_ID, and that one value is skipped by drawing again.
    std::uint32_t candidate = next_.fetch_add(1, std::memory_order_relaxed);
    if (candidate == TransactionId::INVALID_ID) {
        candidate = next_.fetch_add(1, std::memory_order_relaxed);
    }
    return TransactionId(candidate);
}

TransactionId TransactionIdGenerator::setCurrentTransactionId(TransactionId id) noexcept {
    // Returns the id that would have been issued next, and later ids continue from id.
    return TransactionId(next_.exchange(id.getValue(), std::memory_order_relaxed));
}

void MessageCommon::print(log::LogStream& stream) const { stream << "id=" << transactionId_; }

}  // namespace tq
