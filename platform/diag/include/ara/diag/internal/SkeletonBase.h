#pragma once

// Base of every diagnostic skeleton of the stand-in: names one service instance and offers it
// to the in-process diagnostic manager (see OfferRegistry), which calls its methods while it is
// offered.

#include <ara/diag/types.h>

#include <string>

namespace ara::diag::internal {

class SkeletonBase {
public:
    /// Throws std::invalid_argument for an empty instance, which the platform rejects.
    SkeletonBase(std::string serviceName, std::string instance, MethodCallProcessingMode mode);
    /// Withdraws the offer. A derived class withdraws in its own destructor already, so that no
    /// call reaches it while it is being destroyed.
    virtual ~SkeletonBase();
    SkeletonBase(const SkeletonBase&) = delete;
    SkeletonBase& operator=(const SkeletonBase&) = delete;

    /// Offers the instance; offering it again changes nothing.
    void OfferService();
    /// Withdraws the offer; after it returns no call of the diagnostic manager runs in the
    /// skeleton. Nothing when not offered.
    void StopOfferService();

    const std::string& serviceName() const noexcept { return serviceName_; }
    const std::string& instance() const noexcept { return instance_; }
    MethodCallProcessingMode processingMode() const noexcept { return mode_; }

private:
    std::string serviceName_;
    std::string instance_;
    MethodCallProcessingMode mode_;
};

}  // namespace ara::diag::internal
