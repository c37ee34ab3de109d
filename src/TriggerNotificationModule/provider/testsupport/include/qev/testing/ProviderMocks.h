/*
 * Each mock overrides its interface's hooks with MOCK_METHOD, so a test can install it as a cache
 * hook without real behaviour or set expectations on it. The two handler mocks differ in deletion.
 * The notifications handler returns nothing and is handed a Promise to answer, while the
 * parameters handler returns a Future. One template covers subscription validation for either
 * cache, and the two aliases fix it to each cache type.
 */
#pragma once

// gMock doubles of the provider layer's hooks: the resource handlers, the subscription
// validators and the logger.

#include "TriggerNotificationModule/provider/INotificationsHandler.h"
#include "TriggerNotificationModule/provider/INotificationsSubscriptionValidator.h"
#include "TriggerNotificationModule/provider/IOvqLogger.h"
#include "TriggerNotificationModule/provider/IParametersHandler.h"
#include "TriggerNotificationModule/provider/IParametersSubscriptionValidator.h"
#include "TriggerNotificationModule/provider/NotificationsInitializer.h"
#include "TriggerNotificationModule/provider/NotificationsRemover.h"
#include "TriggerNotificationModule/provider/NotificationsUpdater.h"
#include "TriggerNotificationModule/provider/ParametersInitializer.h"
#include "TriggerNotificationModule/provider/ParametersRemover.h"
#include "TriggerNotificationModule/provider/ParametersUpdater.h"

#include <gmock/gmock.h>

namespace qev::testing {

namespace ovq = kpx::services::ovq::internal::datatypes;
namespace provider = kpx::services::ovq::triggernotification::provider;

class MockOvqLogger : public ovq::IOvqLogger {
public:
    // Tests set expectations on the exact text passed to onOvqLog, so a changed message fails
    // them.
    MOCK_METHOD(void, onOvqError, (const std::string& text), (override));
    MOCK_METHOD(void, onOvqLog, (const std::string& text), (override));
};

class MockNotificationsHandler : public provider::INotificationsHandler {
public:
    // handleGetRequest is overloaded on its arguments: the whole resource, one key, a key list or
    // a name string. gMock needs expectations typed by argument to tell the overloads apart.
    MOCK_METHOD(ara::core::Future<CacheResult>, handleGetRequest, (provider::NotificationsCache&), (override));
    MOCK_METHOD(ara::core::Future<CacheResult>, handleGetRequest, (provider::NotificationsCache&, const UUID&),
                (override));
    MOCK_METHOD(ara::core::Future<CacheResult>, handleGetRequest,
                (provider::NotificationsCache&, const std::vector<UUID>&), (override));
    MOCK_METHOD(ara::core::Future<CacheResult>, handleGetRequest, (provider::NotificationsCache&, const std::string&),
                (override));
    // The updater comes by reference and the initializer and remover by value, so a caller moves
    // the builder in.
    MOCK_METHOD(ara::core::Future<ovq::OperationStatus>, handleSetRequest,
                (provider::NotificationsCache&, provider::NotificationsUpdater&), (override));
    MOCK_METHOD(ara::core::Future<ovq::KeyResult<provider::NotificationsCache>>, handleCreateRequest,
                (provider::NotificationsCache&, provider::NotificationsInitializer), (override));
    // The delete result is given by setting the Promise, which may happen after this call returns.
    MOCK_METHOD(void, handleDeleteRequest,
                (provider::NotificationsCache&, provider::NotificationsRemover, ara::core::Promise<DeleteOutput>),
                (override));
};

class MockParametersHandler : public provider::IParametersHandler {
public:
    MOCK_METHOD(ara::core::Future<CacheResult>, handleGetRequest, (provider::ParametersCache&), (override));
    MOCK_METHOD(ara::core::Future<CacheResult>, handleGetRequest, (provider::ParametersCache&, const std::string&),
                (override));
    MOCK_METHOD(ara::core::Future<CacheResult>, handleGetRequest, (provider::ParametersCache&, const UUID&),
                (override));
    MOCK_METHOD(ara::core::Future<CacheResult>, handleGetRequest,
                (provider::ParametersCache&, const std::vector<UUID>&), (override));
    MOCK_METHOD(ara::core::Future<ovq::OperationStatus>, handleSetRequest,
                (provider::ParametersCache&, provider::ParametersUpdater&), (override));
    MOCK_METHOD(ara::core::Future<ovq::KeyResult<provider::ParametersCache>>, handleCreateRequest,
                (provider::ParametersCache&, provider::ParametersInitializer), (override));
    // Parameters deletion answers through the returned Future instead of a Promise.
    MOCK_METHOD(ara::core::Future<ovq::OperationStatus>, handleDeleteRequest,
                (provider::ParametersCache&, provider::ParametersRemover), (override));
};

// One overload checks a subscription to one element key, and the other checks a subscription to
// the whole resource.
template <class Cache>
class MockSubscriptionValidator : public provider::detail::SubscriptionValidator<Cache> {
public:
    MOCK_METHOD(ara::core::Future<ovq::SubscriptionStatus>, validateSubscription, (Cache&, const ovq::UUID&),
                (override));
    MOCK_METHOD(ara::core::Future<ovq::SubscriptionStatus>, validateSubscription, (Cache&), (override));
};

using MockNotificationsSubscriptionValidator = MockSubscriptionValidator<provider::NotificationsCache>;
using MockParametersSubscriptionValidator = MockSubscriptionValidator<provider::ParametersCache>;

}  // namespace qev::testing
