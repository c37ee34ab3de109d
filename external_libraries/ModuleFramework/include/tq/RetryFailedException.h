/*
 * An exception holding a text that what() returns; by default it reports a retry policy that ran
 * out of retries.
 */
#pragma once

#include <exception>
#include <string>

namespace tq {

class RetryFailedException : public std::exception {
public:
    RetryFailedException() : message_("Retry policy failed, number of retries exceeded.") {}
    explicit RetryFailedException(std::string message) : message_(std::move(message)) {}
    // The pointer lives only as long as this exception object.
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

}  // namespace tq
