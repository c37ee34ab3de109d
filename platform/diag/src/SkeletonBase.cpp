/*
 * Gives each skeleton its service name, instance and processing mode, and refuses an empty
 * instance. Offering and withdrawing go through the process-wide offer registry. Destruction
 * withdraws the skeleton, so the registry drops the pointer to it.
 */
#include <ara/diag/internal/OfferRegistry.h>
#include <ara/diag/internal/SkeletonBase.h>

#include <stdexcept>
#include <utility>

namespace ara::diag::internal {

SkeletonBase::SkeletonBase(std::string serviceName, std::string instance, MethodCallProcessingMode mode)
    : serviceName_(std::move(serviceName)), instance_(std::move(instance)), mode_(mode) {
    if (instance_.empty()) {
        throw std::invalid_argument("empty instance specifier of " + serviceName_);
    }
}

SkeletonBase::~SkeletonBase() { StopOfferService(); }

void SkeletonBase::OfferService() { OfferRegistry::instance().offer(*this); }

void SkeletonBase::StopOfferService() { OfferRegistry::instance().withdraw(*this); }

}  // namespace ara::diag::internal
