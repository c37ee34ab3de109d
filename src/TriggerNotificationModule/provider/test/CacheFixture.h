/*
 * Sets up one fixture per resource. The constructor offers a SkeletonDelegate, builds the cache on
 * it and hooks an EventLog onto the resource's events, so every event a test's cache calls send is
 * kept. A Side type carries everything that differs between Notifications and Parameters: cache
 * and record types, event names, a status code, and how a numeric "mark" is written through a
 * builder, read from a cached element and read from an event payload. The helpers create, update
 * and markOf use only these, so one typed test body runs on both caches.
 */
#pragma once

// What the cache tests share: a skeleton offered under an instance of each test's own, the
// caches built on it, and one description per resource so that a typed test runs the same
// behaviour on both caches.

#include "TriggerNotificationModule/provider/Notification.h"
#include "TriggerNotificationModule/provider/NotificationsCache.h"
#include "TriggerNotificationModule/provider/NotificationsInitializer.h"
#include "TriggerNotificationModule/provider/NotificationsRemover.h"
#include "TriggerNotificationModule/provider/NotificationsUpdater.h"
#include "TriggerNotificationModule/provider/Parameter.h"
#include "TriggerNotificationModule/provider/ParametersCache.h"
#include "TriggerNotificationModule/provider/ParametersInitializer.h"
#include "TriggerNotificationModule/provider/ParametersRemover.h"
#include "TriggerNotificationModule/provider/ParametersUpdater.h"
#include "TriggerNotificationModule/provider/SkeletonDelegate.h"

#include <qev/testing/ProviderMocks.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qev::testing {

namespace tn = kpx::services::ovq::triggernotification;
namespace dt = kpx::services::triggernotification::datatypes;
using kpx::services::ovq::internal::datatypes::UUID;

// Puts first into byte 0 and last into byte 15 and leaves every other byte zero. For example,
// uuidOf(2, 7) and uuidOf(2, 8) differ only in their last byte, which the concurrency test reads
// back as an element index.
inline UUID uuidOf(std::uint8_t first, std::uint8_t last = 0) {
    kpx::services::ovq::internal::datatypes::UUIDKey key{};
    key[0] = first;
    key[15] = last;
    return kpx::services::ovq::internal::datatypes::fromKey(key);
}

/// One event as a subscriber saw it: the event's name and the payload's parts.
struct SeenEvent {
    std::string event;
    std::optional<UUID> subscriptionId;
    std::vector<UUID> elements;
    /// The distinguishing value of each element (see the sides below).
    std::vector<std::uint32_t> marks;
};

/// Records every event of one resource in the order they are sent.
class EventLog {
public:
    // The observer converts the whole payload into a SeenEvent before taking mutex_ and holds the
    // lock only to append it. Observers called from several threads therefore add complete
    // entries, one at a time.
    template <class Payload, class Side>
    void attach(kpx::services::triggernotification::skeleton::TriggerNotificationSkeleton::Event<Payload>& event, Side) {
        event.addObserver([this, name = event.name()](const Payload& payload) {
            SeenEvent seen{name, std::nullopt, {}, {}};
            if (payload.subscriptionId) {
                seen.subscriptionId = kpx::services::ovq::internal::datatypes::fromKey(*payload.subscriptionId);
            }
            // Each element adds its id and its Side's mark at the same index, so elements[i] and
            // marks[i] always describe the same element.
            for (const auto& element : payload.elements.value()) {
                seen.elements.push_back(kpx::services::ovq::internal::datatypes::fromKey(element.id.value()));
                seen.marks.push_back(Side::externalMark(element));
            }
            std::lock_guard<std::mutex> lock(mutex_);
            seen_.push_back(std::move(seen));
        });
    }
    // Returns everything logged so far and leaves the log empty. A later take() returns only
    // events sent after this call.
    std::vector<SeenEvent> take() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(seen_, {});
    }

private:
    std::mutex mutex_;
    std::vector<SeenEvent> seen_;
};

struct NotificationsSide {
    using Cache = tn::provider::NotificationsCache;
    using Record = tn::provider::NotificationsSubscriptionRecord;
    // The two sides expect different codes for this case: 404 here and 0 on the Parameters side.
    static constexpr std::uint16_t kCodeWhenSomeKeyAbsent = 404;
    static constexpr const char* kMulticast = "NotificationsMulticast";
    static constexpr const char* kUnicastPrefix = "NotificationsUnicast";

    // For Notifications the mark is the internal notification id. mark writes it through a
    // builder, markOf reads it from a cached element and externalMark reads it from an event
    // payload, so a test can match what it stored with what it saw.
    template <class Builder>
    static void mark(Builder& builder, std::uint32_t value) {
        builder.setInternalNotificationId(value);
    }
    template <class Element>
    static std::uint32_t markOf(const Element& element) {
        return element.internalNotificationId();
    }
    static std::uint32_t externalMark(const dt::NotificationsElement& element) {
        return element.internalNotificationId.value();
    }
    static void attach(EventLog& log, tn::provider::SkeletonDelegate& skeleton);
};

struct ParametersSide {
    using Cache = tn::provider::ParametersCache;
    using Record = tn::provider::ParametersSubscriptionRecord;
    static constexpr std::uint16_t kCodeWhenSomeKeyAbsent = 0;
    static constexpr const char* kMulticast = "ParametersMulticast";
    static constexpr const char* kUnicastPrefix = "ParametersUnicast";

    template <class Builder>
    static void mark(Builder& builder, std::uint32_t value) {
        builder.setPosition(value);
    }
    // For Parameters the mark is the position. An unset position reads as 0, both here and in
    // externalMark, so a parameter with no position looks the same as one marked 0.
    template <class Element>
    static std::uint32_t markOf(const Element& element) {
        return element.position().value().value_or(0);
    }
    static std::uint32_t externalMark(const dt::ParametersElement& element) { return element.position.value_or(0); }
    static void attach(EventLog& log, tn::provider::SkeletonDelegate& skeleton);
};

/// Records the multicast event and the ten unicast events of a resource.
template <class Side, class Event, class UnicastOfGroup>
void attachResource(EventLog& log, Event& multicast, UnicastOfGroup unicastOfGroup) {
    // Attaches the multicast event and the unicast events of groups 1 through 10, each logged
    // under the event's own name.
    log.attach(multicast, Side{});
    for (std::uint8_t group = 1; group <= 10; ++group) {
        log.attach(*unicastOfGroup(group), Side{});
    }
}

inline void NotificationsSide::attach(EventLog& log, tn::provider::SkeletonDelegate& skeleton) {
    attachResource<NotificationsSide>(log, skeleton.NotificationsMulticast,
                                      [&](std::uint8_t g) { return skeleton.NotificationsUnicastOfGroup(g); });
}

inline void ParametersSide::attach(EventLog& log, tn::provider::SkeletonDelegate& skeleton) {
    attachResource<ParametersSide>(log, skeleton.ParametersMulticast,
                                   [&](std::uint8_t g) { return skeleton.ParametersUnicastOfGroup(g); });
}

/// A cache of one resource on an offered skeleton whose events go into `events`.
template <class Side>
class CacheFixture : public ::testing::Test {
protected:
    // The instance is named after the running test, so each test offers its skeleton under its own
    // instance.
    CacheFixture()
        : skeleton(std::make_shared<tn::provider::SkeletonDelegate>(
              ara::com::InstanceIdentifier(::testing::UnitTest::GetInstance()->current_test_info()->name()),
              ara::com::MethodCallProcessingMode::kEventSingleThread)),
          cache(skeleton, logger) {
        // The skeleton is offered and the log attached before any test body runs, so the log holds
        // every event the test's own calls cause.
        skeleton->OfferService();
        Side::attach(events, *skeleton);
    }
    // Only the offer is stopped here. The cache member and the shared skeleton are destroyed after
    // this body, in reverse order of declaration.
    ~CacheFixture() override { skeleton->StopOfferService(); }

    /// Creates an element with that key and mark; expects success.
    void create(const UUID& key, std::uint32_t mark) {
        auto initializer = cache.prepareInitializer(key);
        Side::mark(initializer, mark);
        // An ASSERT inside a helper returns only from the helper. The calling test records the
        // failure but goes on running.
        ASSERT_EQ(0, initializer.apply().code);
    }

    std::uint32_t markOf(const UUID& key) {
        auto found = cache.getByKey(key);
        // Returns 0 for a key that is not stored, which is also a valid mark, for example for
        // index 0.
        return found.elements.empty() ? 0 : Side::markOf(*found.elements.front());
    }

    /// Overwrites the mark of a stored element; returns the updater's status.
    std::uint16_t update(const UUID& key, std::uint32_t mark) {
        // at(0) throws std::out_of_range when the key is not stored, instead of preparing an
        // updater with no target.
        auto target = cache.getByKey(key).elements.at(0);
        auto updater = cache.prepareUpdater(target);
        Side::mark(updater, mark);
        return updater.apply().code;
    }

    ::testing::NiceMock<MockOvqLogger> logger;
    // Declaration order matters: logger and skeleton come before cache, so the cache's constructor
    // receives both already built.
    std::shared_ptr<tn::provider::SkeletonDelegate> skeleton;
    typename Side::Cache cache;
    EventLog events;
};

using BothSides = ::testing::Types<NotificationsSide, ParametersSide>;

// Gives each typed-test instance a readable name, Notifications or Parameters, in place of an
// index.
struct SideNames {
    template <class Side>
    static std::string GetName(int) {
        return std::is_same_v<Side, NotificationsSide> ? "Notifications" : "Parameters";
    }
};

}  // namespace qev::testing
