/*
 * Tests the provider object that the Ovq singleton's provider factory returns for the trigger
 * notification service. start refuses until both caches have a handler and a subscription
 * validator. Once started, the provider offers its skeleton, which the SkeletonClient sees under
 * the same instance name, and that skeleton reaches the provider's own caches. stop withdraws the
 * offer and leaves stored elements in place. A moved-from provider tests false and throws on
 * access.
 */
#include "TriggerNotificationModule/provider/Notification.h"
#include "TriggerNotificationModule/provider/NotificationsInitializer.h"
#include "TriggerNotificationModule/provider/Ovq.h"
#include "TriggerNotificationModule/provider/SkeletonDelegate.h"
#include "TriggerNotificationModule/provider/TriggerNotification.h"

#include <ara/com/internal/OfferedSkeletons.h>
#include <ara/com/testing/SkeletonClient.h>
#include <qev/testing/ProviderMocks.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace qev::testing {
namespace {

namespace tn = kpx::services::ovq::triggernotification;
using kpx::services::ovq::internal::datatypes::kDefaultThreadModel;
using kpx::services::ovq::internal::datatypes::Ovq;
using kpx::services::ovq::internal::datatypes::UUID;
using tn::provider::TriggerNotificationProvider;
using Skeleton = kpx::services::triggernotification::skeleton::TriggerNotificationSkeleton;

// The provider and the client use the same instance identifier, so client.offered() reflects this
// provider's offer.
const std::string kInstance = "TriggerNotification_ProvidedSomeipServiceInstance";

class Provider : public ::testing::Test {
protected:
    // Each call builds a fresh provider, so a test case can start from unconfigured caches.
    TriggerNotificationProvider create() {
        return Ovq::getInstance().getProviderFactory<kDefaultThreadModel>().createServiceInstance<tn::TriggerNotification>(
            logger, kInstance);
    }

    // A cache needs both the handler and the validator set before it counts as configured, so the
    // two helpers always set the pair.
    void configureParameters(TriggerNotificationProvider& p) {
        p.getParameters().setResourceHandler(parametersHandler);
        p.getParameters().setResourceSubscriptionValidator(parametersValidator);
    }
    void configureNotifications(TriggerNotificationProvider& p) {
        p.getNotifications().setResourceHandler(notificationsHandler);
        p.getNotifications().setResourceSubscriptionValidator(notificationsValidator);
    }

    // Returns the runtime_error message from start, or "started" when start throws nothing.
    static std::string startError(TriggerNotificationProvider& p) {
        try {
            p.start();
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return "started";
    }

    ::testing::NiceMock<MockOvqLogger> logger;
    MockNotificationsHandler notificationsHandler;
    MockParametersHandler parametersHandler;
    MockNotificationsSubscriptionValidator notificationsValidator;
    MockParametersSubscriptionValidator parametersValidator;
    // The client is built once per test and watches kInstance, so it sees every provider made by
    // create().
    ara::com::testing::SkeletonClient<Skeleton> client{Skeleton::kServiceName, ara::com::InstanceIdentifier(kInstance)};
};

TEST_F(Provider, RefusesToStartUntilBothCachesAreConfigured) {
    struct Case {
        const char* name;
        bool parameters;
        bool notifications;
        std::string error;
    };
    // Parameters is checked first: with neither cache configured the error names Parameters, and
    // Notifications is reported only once Parameters is set.
    const Case cases[] = {
        {"neither", false, false, "Parameters is not configured"},
        {"only notifications", false, true, "Parameters is not configured"},
        {"only parameters", true, false, "Notifications is not configured"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new provider per case, so configuration from an earlier case does not carry over.
        // After a refused start the client must see no offer.
        auto provider = create();
        if (c.parameters) {
            configureParameters(provider);
        }
        if (c.notifications) {
            configureNotifications(provider);
        }
        EXPECT_EQ(c.error, startError(provider));
        EXPECT_FALSE(client.offered());
    }
}

TEST_F(Provider, OffersOnStartServesMethodsAndWithdrawsOnStop) {
    auto provider = create();
    // The expected service id and instance 1 are already set before start and stay the same after
    // it.
    EXPECT_EQ(0x6059, provider.serviceId());
    EXPECT_EQ(1, provider.instanceId());
    configureParameters(provider);
    configureNotifications(provider);
    ASSERT_EQ("started", startError(provider));
    EXPECT_TRUE(client.offered());
    EXPECT_EQ(0x6059, provider.serviceId());
    EXPECT_EQ(1, provider.instanceId());

    // The offered skeleton is the one that reaches this provider's caches.
    ara::com::internal::OfferedSkeletons::withOffered(
        Skeleton::kServiceName, ara::com::InstanceIdentifier(kInstance), [&](ara::com::internal::SkeletonBase& base) {
            // dynamic_cast on a reference throws std::bad_cast if the offered skeleton is not a
            // SkeletonDelegate. The delegate's provider() must point at caches at the same
            // addresses as this provider's.
            auto reached = dynamic_cast<tn::provider::SkeletonDelegate&>(base).provider();
            ASSERT_NE(nullptr, reached);
            EXPECT_EQ(&provider.getNotifications(), &reached->getNotifications());
            EXPECT_EQ(&provider.getParameters(), &reached->getParameters());
        });
    // A read call through the offered skeleton while it is offered comes back with a status.
    auto answer = client.call(&Skeleton::getNotificationsElements, kpx::services::triggernotification::datatypes::ExtParams{});
    EXPECT_TRUE(answer.get().answer.status.has_value());

    // The element is created directly on the cache without the handler, so the check after stop
    // can see that data outlives the offer.
    ASSERT_EQ(0, provider.getNotifications().prepareInitializer(UUID(std::string("00000000-0000-0000-0000-000000000001")))
                     .apply()
                     .code);
    provider.stop();
    EXPECT_FALSE(client.offered());
    // After stop, calls through the client fail: the returned future throws std::runtime_error
    // from get().
    EXPECT_THROW(client.call(&Skeleton::getNotificationsElements, kpx::services::triggernotification::datatypes::ExtParams{})
                     .get(),
                 std::runtime_error);
    EXPECT_EQ(1u, provider.getNotifications().getElements().elements.size());
}

// After the move the source tests false and getNotifications on it throws. Move-assigning back
// swaps which object holds the provider.
TEST_F(Provider, AMovedFromProviderHoldsNoImpl) {
    auto provider = create();
    TriggerNotificationProvider moved(std::move(provider));
    EXPECT_FALSE(provider);
    EXPECT_TRUE(moved);
    EXPECT_THROW(provider.getNotifications(), std::runtime_error);
    provider = std::move(moved);
    EXPECT_TRUE(provider);
    EXPECT_FALSE(moved);
    // The parameters cache of this provider has resource id 1.
    EXPECT_EQ(1, provider.getParameters().resourceId());
}

}  // namespace
}  // namespace qev::testing
