/*
 * The application's answers to Parameters requests, one pure virtual per request kind. The four
 * get overloads cover all elements, one name, one key or a list of keys, and each resolves to a
 * Result over the cache. Set, create and delete receive the cache together with the builder for
 * that change. Each method returns a future, so its answer can complete after the call returns.
 */
#pragma once

// The application's answers to the Parameters requests of the offered service. The service
// methods call it on the platform's method threads; the cache only stores it.

#include "TriggerNotificationModule/provider/KeyResult.h"
#include "TriggerNotificationModule/provider/OperationStatus.h"
#include "TriggerNotificationModule/provider/ParametersCache.h"
#include "TriggerNotificationModule/provider/Result.h"

#include <ara/core/future.h>

#include <string>
#include <vector>

namespace kpx::services::ovq::triggernotification::provider {

// Forward declarations are enough here because the builders only appear as parameter types in
// these declarations.
class ParametersInitializer;
class ParametersRemover;
class ParametersUpdater;

class IParametersHandler {
public:
    using UUID = internal::datatypes::UUID;
    using CacheResult = internal::datatypes::Result<ParametersCache>;

    virtual ~IParametersHandler() = default;
    virtual ara::core::Future<CacheResult> handleGetRequest(ParametersCache& cache) = 0;
    virtual ara::core::Future<CacheResult> handleGetRequest(ParametersCache& cache, const std::string& name) = 0;
    virtual ara::core::Future<CacheResult> handleGetRequest(ParametersCache& cache, const UUID& key) = 0;
    virtual ara::core::Future<CacheResult> handleGetRequest(ParametersCache& cache, const std::vector<UUID>& keys) = 0;
    // The updater comes by reference and stays owned by the caller.
    virtual ara::core::Future<internal::datatypes::OperationStatus> handleSetRequest(ParametersCache& cache,
                                                                                    ParametersUpdater& updater) = 0;
    // The initializer is taken by value, so the handler owns it for the call; its apply answers 0
    // with the new key, or 409 when the key is already stored.
    virtual ara::core::Future<internal::datatypes::KeyResult<ParametersCache>> handleCreateRequest(
        ParametersCache& cache, ParametersInitializer initializer) = 0;
    // With ParametersCacheTraits::kAbsentKeyOnRemoveIsNotFound false, a Parameters removal still
    // answers 0 when some keys had no element.
    virtual ara::core::Future<internal::datatypes::OperationStatus> handleDeleteRequest(ParametersCache& cache,
                                                                                       ParametersRemover remover) = 0;
};

}  // namespace kpx::services::ovq::triggernotification::provider
