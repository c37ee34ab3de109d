/*
 * Base of service skeletons. Offering starts the method threads and registers the instance in
 * OfferedSkeletons, and post spreads method-call tasks over those threads round robin. kPoll mode
 * is refused at construction. The caller identity is a thread-local pointer that CallerScope sets
 * for the duration of a call.
 */
#include <ara/com/internal/SkeletonBase.h>

#include <ara/com/internal/OfferedSkeletons.h>

#include <stdexcept>

namespace ara::com::internal {
namespace {

// Method threads of a skeleton in kEvent mode.
constexpr std::size_t kEventModeThreads = 4;

const std::string kNoCaller;
// Points at an empty string while no CallerScope is active on the thread.
thread_local const std::string* currentCaller = &kNoCaller;

}  // namespace

SkeletonBase::SkeletonBase(std::string serviceName, InstanceIdentifier instance, MethodCallProcessingMode mode)
    : serviceName_(std::move(serviceName)), instance_(std::move(instance)), mode_(mode) {
    if (mode_ == MethodCallProcessingMode::kPoll) {
        throw std::invalid_argument("method call processing kPoll is not served");
    }
}

SkeletonBase::~SkeletonBase() { StopOfferService(); }

void SkeletonBase::OfferService() {
    // A second offer does nothing.
    if (offered_.load()) {
        return;
    }
    // Threads of an earlier offer are stopped already; replacing them joins them.
    methodThreads_.clear();
    // kEvent gets four threads; any other accepted mode gets one, so its calls run one at a time
    // in order.
    const std::size_t count = mode_ == MethodCallProcessingMode::kEvent ? kEventModeThreads : 1;
    for (std::size_t i = 0; i < count; ++i) {
        methodThreads_.push_back(std::make_unique<PlatformExecutor>(PlatformExecutor::Mode::kOwnThread));
    }
    offered_.store(true);
    try {
        OfferedSkeletons::add(*this);
    } catch (...) {
        // When another skeleton already holds this service and instance, the offer is undone and
        // the error rethrown.
        offered_.store(false);
        methodThreads_.clear();
        throw;
    }
}

void SkeletonBase::StopOfferService() {
    if (!offered_.load()) {
        return;
    }
    // Unregistered first, so lookups no longer find it while its threads shut down; the executors
    // stay in the vector until the next offer or destruction.
    OfferedSkeletons::remove(*this);
    offered_.store(false);
    for (auto& thread : methodThreads_) {
        thread->shutdown();
    }
}

const std::string& SkeletonBase::callerIdentity() noexcept { return *currentCaller; }

// Scopes nest, and the previous caller is restored on destruction. Only the address of caller is
// kept, so the string must outlive the scope.
SkeletonBase::CallerScope::CallerScope(const std::string& caller) noexcept : previous_(currentCaller) {
    currentCaller = &caller;
}

SkeletonBase::CallerScope::~CallerScope() { currentCaller = previous_; }

void SkeletonBase::post(std::function<void()> task) {
    if (methodThreads_.empty()) {
        return;  // never offered: the dropped task breaks its client's promise
    }
    // With four threads, successive calls go to threads 0, 1, 2, 3, 0 and so on. After
    // StopOfferService the executors are shut down, so their posts are dropped.
    const auto index = nextThread_.fetch_add(1) % methodThreads_.size();
    methodThreads_[index]->post(std::move(task));
}

}  // namespace ara::com::internal
