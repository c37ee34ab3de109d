/*
 * Tests the DiagnosticDataDistribution proxy against the fake service: find-service reports, field
 * subscription and updates, and method calls that are answered or failed. Found collects what
 * handlers running on another thread saw. The test thread can then wait for a given number of
 * calls, for at most ten seconds.
 */
#include <kpx/services/diagnosticdatadistribution/DiagnosticDataDistributionProxy.h>
#include <kpx/services/diagnosticdatadistribution/testing/FakeDiagnosticDataDistribution.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kpx::services::diagnosticdatadistribution {
namespace {

using proxy::DiagnosticDataDistributionProxy;
using Handles = ara::com::ServiceHandleContainer<DiagnosticDataDistributionProxy::HandleType>;

/// What the find-service handler saw, for the test thread to wait on.
class Found {
public:
    void add(std::size_t handles) {
        std::lock_guard<std::mutex> lock(mutex_);
        counts_.push_back(handles);
        changed_.notify_all();
    }
    std::vector<std::size_t> waitFor(std::size_t calls) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The limit keeps a missing call from hanging the test; waitFor then returns fewer counts
        // and the comparison fails.
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return counts_.size() >= calls; });
        return counts_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::size_t> counts_;
};

TEST(DiagnosticDataDistributionProxy, FindServiceReportsTheOfferedInstancesNowAndAtEveryChange) {
    testing::FakeDiagnosticDataDistribution service;
    Found found;
    std::optional<DiagnosticDataDistributionProxy::HandleType> handle;
    auto search = DiagnosticDataDistributionProxy::StartFindService(
        [&](Handles handles) {
            if (!handles.empty()) {
                handle = handles.front();
            }
            found.add(handles.size());
        },
        ara::com::InstanceIdentifier("*"));
    service.offer();
    service.withdraw();
    // The search reports at once (no instance, 0), then after the offer (1) and after the
    // withdrawal (0).
    EXPECT_EQ(found.waitFor(3), (std::vector<std::size_t>{0, 1, 0}));
    ASSERT_TRUE(handle.has_value());
    EXPECT_EQ(handle->GetInstanceId().ToString(), "1");

    DiagnosticDataDistributionProxy::StopFindService(search);
    service.offer();
    ASSERT_TRUE(service.waitIdle());
    // waitIdle lets the fake process the offer, so a handler call after the stop would already
    // show up as a fourth count.
    EXPECT_EQ(found.waitFor(3).size(), 3u) << "no call after the search stopped";
}

TEST(DiagnosticDataDistributionProxy, TheSubscribedFieldReceivesTheCurrentAndEveryNewValue) {
    testing::FakeDiagnosticDataDistribution service;
    service.publishAdaptationHash(3);
    DiagnosticDataDistributionProxy proxy(
        DiagnosticDataDistributionProxy::HandleType(internal::DiagnosticDataDistributionBus::current(),
                                                    ara::com::InstanceIdentifier("1")));
    Found received;
    proxy.dataValuesHash.SetReceiveHandler([&] { received.add(1); });
    proxy.dataValuesHash.Subscribe(1);
    // Pending while the service is not yet offered.
    EXPECT_EQ(proxy.dataValuesHash.GetSubscriptionState(), ara::com::SubscriptionState::kSubscriptionPending);
    service.offer();
    received.waitFor(1);
    EXPECT_EQ(proxy.dataValuesHash.GetSubscriptionState(), ara::com::SubscriptionState::kSubscribed);
    // The first Update delivers the hash published before the subscription, 3; a second Update
    // with nothing new returns false.
    ASSERT_TRUE(proxy.dataValuesHash.Update());
    EXPECT_EQ(proxy.dataValuesHash.GetCachedSamples().front()->front().hashValue, std::optional<std::uint64_t>(3));
    EXPECT_FALSE(proxy.dataValuesHash.Update());

    service.publishAdaptationHash(4);
    received.waitFor(2);
    ASSERT_TRUE(proxy.dataValuesHash.Update());
    // Update replaces the cache, so only the sample holding 4 remains.
    EXPECT_EQ(proxy.dataValuesHash.GetCachedSamples().size(), 1u);
    EXPECT_EQ(proxy.dataValuesHash.GetCachedSamples().front()->front().hashValue, std::optional<std::uint64_t>(4));

    proxy.dataValuesHash.Unsubscribe();
    EXPECT_EQ(proxy.dataValuesHash.GetSubscriptionState(), ara::com::SubscriptionState::kNotSubscribed);
}

TEST(DiagnosticDataDistributionProxy, MethodCallsAreAnsweredOrFailedOnThePlatformThread) {
    testing::FakeDiagnosticDataDistribution service;
    service.offer();
    DiagnosticDataDistributionProxy proxy(
        DiagnosticDataDistributionProxy::HandleType(internal::DiagnosticDataDistributionBus::current(),
                                                    ara::com::InstanceIdentifier("1")));
    auto first = proxy.getDiagnosticDataValues(5, {0x0442});
    auto second = proxy.getDiagnosticDataValues(0, {1, 2});
    // Both calls reach the fake before either is answered.
    ASSERT_EQ(service.calls().size(), 2u);
    EXPECT_EQ(service.calls().front().argument, 5u);
    EXPECT_EQ(service.calls().back().ids, (datatypes::DT_ListOfIds{1, 2}));

    std::thread::id answeredOn;
    auto continued = first.then([&](ara::core::Future<GetDiagnosticDataValuesOutput> answer) {
        answeredOn = std::this_thread::get_id();
        return answer.get();
    });
    // The waiting calls are settled in order: the first gets byte 0x02 and the second the
    // exception. With no call left waiting, answer returns false.
    ASSERT_TRUE(service.answer({0x02}, 0));
    ASSERT_TRUE(service.fail(std::make_exception_ptr(std::runtime_error("refused"))));
    EXPECT_FALSE(service.answer({}));
    EXPECT_EQ(continued.get().result.dataValues, (std::vector<std::uint8_t>{0x02}));
    // The continuation ran on a thread other than the test's.
    EXPECT_NE(answeredOn, std::this_thread::get_id());
    EXPECT_THROW(second.get(), std::runtime_error);
}

}  // namespace
}  // namespace kpx::services::diagnosticdatadistribution
