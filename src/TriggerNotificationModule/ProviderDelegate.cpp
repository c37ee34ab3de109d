/*
 * Serves the platform's resource handlers and subscription validators for the notifications and
 * parameters caches, answering clients and passing accepted changes to the trigger module through
 * OVQInput. Most requests are answered at once with ready futures; a notification deletion is kept
 * as a pending record until the module answers its transaction id or its time-out fires, and only
 * then is the remover applied. referenceMutex_ keeps parameter deletions apart from reference
 * checks and insertions; pendingMutex_ guards the pending deletions. A bounded count of
 * parameter-reference checks is taken when a check timer starts and given back when its result is
 * processed. serve must run before any request.
 */
#include "TriggerNotificationModule/ProviderDelegate.h"

#include "CoreModule/EscapedText.h"
#include "TriggerNotificationModule/OVQInput.h"
#include "TriggerNotificationModule/provider/Notification.h"
#include "TriggerNotificationModule/provider/NotificationsInitializer.h"
#include "TriggerNotificationModule/provider/NotificationsUpdater.h"
#include "TriggerNotificationModule/provider/Parameter.h"
#include "TriggerNotificationModule/provider/ParametersInitializer.h"
#include "TriggerNotificationModule/provider/ParametersRemover.h"
#include "TriggerNotificationModule/provider/ParametersUpdater.h"
#include "TriggerNotificationModule/provider/ResultCodes.h"
#include "TriggerNotificationModule/provider/detail/ReadyFuture.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

namespace qev {

namespace {

using kpx::services::ovq::triggernotification::PresentationStates_t;
using kpx::services::ovq::triggernotification::provider::INotification;
using kpx::services::ovq::triggernotification::provider::detail::readyFuture;
using UUID = ProviderDelegate::UUID;

// The value checkNotificationValidity returns when the client's trigger key maps to no catalogue
// notification.
constexpr std::uint32_t NO_NOTIFICATION_ID = 0xFFFFFFFF;
using kpx::services::ovq::triggernotification::provider::kConflict;
using kpx::services::ovq::triggernotification::provider::kForbidden;
using kpx::services::ovq::triggernotification::provider::kInternalFailure;
using kpx::services::ovq::triggernotification::provider::kNotFound;
using kpx::services::ovq::triggernotification::provider::kSubscriptionRefused;

// Converts a provider key to the module's Uuid through its raw bytes.
tq::Uuid bytesOf(const UUID& uuid) { return uuid.bytes(); }

/// The keys of an element's parameter references, in the element's order.
std::vector<tq::Uuid> parameterIdsOf(const INotification& element) {
    std::vector<tq::Uuid> ids;
    // Reserves the exact count, so the loop never reallocates.
    ids.reserve(element.parameter().size());
    for (const auto& reference : element.parameter()) {
        ids.push_back(bytesOf(reference.key));
    }
    return ids;
}

/// A key as its 16 bytes: "{ 0:18 1:52 … 15:0 }".
struct KeyBytes {
    // Held by reference, so a KeyBytes is only used as a temporary inside one log expression,
    // while the key is still alive.
    const UUID& key;
    void print(tq::log::LogStream& stream) const {
        stream << "{";
        for (std::size_t i = 0; i < key.bytes().size(); ++i) {
            // The cast makes each byte print as a decimal number.
            stream << " " << i << ":" << static_cast<unsigned>(key.bytes()[i]);
        }
        stream << " }";
    }
};

// Wraps a result code in a DeleteOutput and satisfies the promise; a promise is answered only
// once, so every caller erases the pending record or returns right after.
void answerDeletion(ara::core::Promise<ProviderDelegate::DeleteOutput>& promise, std::uint16_t code) {
    ProviderDelegate::DeleteOutput output;
    output.answer = code;
    promise.set_value(std::move(output));
}

}  // namespace

ProviderDelegate::ProviderDelegate() = default;
ProviderDelegate::~ProviderDelegate() = default;

// Held weakly; every use locks it, and a failed lock turns the request into kInternalFailure or a
// warning.
void ProviderDelegate::setOvqInput(std::weak_ptr<OVQInput> ovqInput) { ovqInput_ = std::move(ovqInput); }

// Returns null once the module is gone; every caller tests the result before use.
std::shared_ptr<OVQInput> ProviderDelegate::lockOvqInput() const { return ovqInput_.lock(); }

// Registers this object as both handler and subscription validator of the two caches.
void ProviderDelegate::serve(NotificationsCache& notifications, ParametersCache& parameters) {
    notifications.setResourceHandler(*this);
    notifications.setResourceSubscriptionValidator(*this);
    parameters.setResourceHandler(*this);
    parameters.setResourceSubscriptionValidator(*this);
    // Read by isReferenced when a parameter deletion has to know whether any notification still
    // refers to the parameter.
    notifications_.store(&notifications);
    // The checks of earlier caches went with them (and their timers with the timer manager's
    // reset before a re-initialisation).
    parameterChecks_.store(0);
}

// Takes one of MAX_PARAMETER_CHECKS slots without a lock: a failed compare-exchange reloads taken
// and the limit is tested again, so concurrent callers cannot push the count past it. Example with
// a limit of 2 and a count of 1: two callers both read 1, one swaps in 2, the other's exchange
// fails, it reloads 2 and returns false.
bool ProviderDelegate::reserveParameterCheck() {
    auto taken = parameterChecks_.load();
    do {
        if (taken >= MAX_PARAMETER_CHECKS) {
            return false;
        }
    } while (!parameterChecks_.compare_exchange_weak(taken, taken + 1));
    return true;
}

// Gives back one slot; at 0 it does nothing, so a release without a matching reserve, such as one
// after serve reset the count, cannot take it below zero.
void ProviderDelegate::releaseParameterCheck() {
    auto taken = parameterChecks_.load();
    while (taken > 0 && !parameterChecks_.compare_exchange_weak(taken, taken - 1)) {
    }
}

// Starts the timer without reserving; the caller must already hold a slot, which
// processDeleteParameter gives back when the timer's result arrives.
void ProviderDelegate::startParameterCheck(OVQInput& ovqInput, const std::vector<tq::Uuid>& parameterIds) {
    TQ_LOG_VERBOSE(*this) << "ProviderDelegate Parameter: start Timer ";
    ovqInput.startCheckParameterReferenceTimer(parameterReferenceCheckDelayMs_, parameterIds);
}

// When no slot is free the ids go unchecked, so parameters that lost their last reference stay
// until a client deletes them.
void ProviderDelegate::startParameterCheckIfPossible(OVQInput& ovqInput, const std::vector<tq::Uuid>& parameterIds) {
    if (reserveParameterCheck()) {
        startParameterCheck(ovqInput, parameterIds);
    } else {
        TQ_LOG_WARN(*this) << "ProviderDelegate Parameter: " << MAX_PARAMETER_CHECKS
                           << " parameter-reference checks are outstanding; the parameters stay until they are deleted";
    }
}

// --- trigger module side ---

bool ProviderDelegate::stop() {
    TQ_LOG_VERBOSE(*this) << "ProviderDelegate: stop";
    // Fails every waiting deletion with kInternalFailure and drops the records, so no client
    // future is left unanswered once the module stops.
    qev::MutexLock lock(pendingMutex_);
    for (auto& pending : pendingDeletions_) {
        answerDeletion(pending.promise, kInternalFailure);
    }
    pendingDeletions_.clear();
    return true;
}

// Answering a deletion runs the platform's continuation, which only hands the answer to the
// client's future; applying the remover takes the cache's locks and sends events. Neither
// takes pendingMutex_, so holding it here cannot deadlock.
QEV_CALLS_OUT_UNDER_LOCK
bool ProviderDelegate::processResponseDeleteRequest(tq::TransactionId requestTxnId, bool isTimeout) {
    TQ_LOG_VERBOSE(*this) << "ProviderDelegate: processprocessResponseDeleteRequest";
    // Becomes true only when a matching record's remover succeeded.
    bool applied = false;
    qev::MutexLock lock(pendingMutex_);
    // Every record with this transaction id is settled and erased; records of other ids are kept.
    for (auto pending = pendingDeletions_.begin(); pending != pendingDeletions_.end();) {
        if (pending->requestTxnId != requestTxnId) {
            ++pending;
            continue;
        }
        try {
            // A time-out answers the client with failure and leaves the element in the cache,
            // since its remover is never applied.
            if (isTimeout) {
                answerDeletion(pending->promise, kInternalFailure);
                TQ_LOG_WARN(*this) << "ProviderDelegate: processResponseDeleteRequest Timeout";
            } else {
                std::uint16_t code = kInternalFailure;
                // A throwing remover counts as a failed one, so the promise is still answered
                // below.
                try {
                    code = pending->remover->apply().code;
                } catch (...) {
                    code = kInternalFailure;
                }
                // Code 0 means the element is gone: its former parameter references get a delayed
                // check, so parameters it alone used can be removed.
                if (code == 0) {
                    if (auto ovqInput = lockOvqInput()) {
                        startParameterCheckIfPossible(*ovqInput, pending->parameterIds);
                    } else {
                        TQ_LOG_WARN(*this) << "ProviderDelegate Parameter: Unable to lock required interface";
                    }
                    applied = true;
                }
                answerDeletion(pending->promise, code);
                TQ_LOG_VERBOSE(*this) << "ProviderDelegate: processResponseDeleteRequest finished";
            }
        } catch (const std::exception&) {
            TQ_LOG_ERROR(*this) << "ProviderDelegate Notification: Exception during apply at delete request";
        }
        // Erasing returns the next iterator, and it runs whether or not the catch above was taken,
        // so a settled record never stays pending.
        pending = pendingDeletions_.erase(pending);
    }
    return applied;
}

// The parameter deletion takes the caches' own locks only; see the class comment.
QEV_CALLS_OUT_UNDER_LOCK
bool ProviderDelegate::processDeleteParameter(NotificationsCache& notifications, ParametersCache& parameters,
                                              std::vector<tq::Uuid> parameterIds) {
    // Held for the whole pass, so no notification creation can add a reference between the
    // reference search and the removals.
    qev::MutexLock lock(referenceMutex_);
    // Gives back the slot taken when this check's timer was started, whatever happens below.
    releaseParameterCheck();
    std::vector<UUID> candidates;
    for (const auto& id : parameterIds) {
        // Ids already deleted are skipped; the rest are turned back into the cache's own keys.
        auto found = parameters.getByKey(UUID(id));
        if (found.code != 0) {
            TQ_LOG_INFO(*this) << "processParameterReferenceCheckAfterTimerExpiration: The parameter with uuid: "
                               << tq::convertToString(id) << "was already deleted";
            continue;
        }
        for (const auto& element : found.elements) {
            candidates.push_back(element->getKey());
        }
    }
    // Any key still referenced by any notification element is struck out; if listing the
    // notifications fails, nothing is struck out. Example: A and B are checked and one element
    // still refers to B, so only A is removed.
    if (!candidates.empty()) {
        const auto all = notifications.getElements();
        if (all.code == 0) {
            for (const auto& element : all.elements) {
                for (const auto& reference : element->parameter()) {
                    candidates.erase(std::remove(candidates.begin(), candidates.end(), reference.key), candidates.end());
                }
            }
        }
    }
    // Each remaining candidate is removed on its own; a failure is logged and the others still go
    // ahead.
    for (const auto& candidate : candidates) {
        if (parameters.prepareRemover(candidate).apply().code != 0) {
            TQ_LOG_WARN(*this)
                << "processParameterReferenceCheckAfterTimerExpiration: Could not delete parameter with uuid: "
                << KeyBytes{candidate};
        } else {
            TQ_LOG_INFO(*this) << "processParameterReferenceCheckAfterTimerExpiration: The parameter with uuid: "
                               << KeyBytes{candidate} << "was deleted";
        }
    }
    // Also reached when every id had already been deleted, not only when all were referenced.
    if (candidates.empty()) {
        TQ_LOG_WARN(*this) << "processParameterReferenceCheckAfterTimerExpiration: Nothing to delete as all parameter "
                              "were referenced.";
    }
    // Reports true whatever was or was not removed.
    return true;
}

// --- Notifications ---

auto ProviderDelegate::handleGetRequest(NotificationsCache& cache) -> ara::core::Future<NotificationsResult> {
    // Returns the cache's own result, code included, in a future that is already satisfied.
    return readyFuture(cache.getElements());
}

auto ProviderDelegate::handleGetRequest(NotificationsCache& cache, const UUID& key)
    -> ara::core::Future<NotificationsResult> {
    return readyFuture(cache.getByKey(key));
}

auto ProviderDelegate::handleGetRequest(NotificationsCache& cache, const std::vector<UUID>& keys)
    -> ara::core::Future<NotificationsResult> {
    return readyFuture(cache.getByKeys(keys));
}

// Lookup of notifications by name is not supported: the answer is always kNotFound with no
// elements.
auto ProviderDelegate::handleGetRequest(NotificationsCache&, const std::string&)
    -> ara::core::Future<NotificationsResult> {
    return readyFuture(NotificationsResult{kNotFound, {}});
}

// Clients may not change a notification element: every set request is answered kForbidden.
auto ProviderDelegate::handleSetRequest(NotificationsCache&, NotificationsUpdater&) -> ara::core::Future<OperationStatus> {
    return readyFuture(OperationStatus{kForbidden});
}

// The checks answer at once and the builders take only the caches' locks (class comment).
QEV_CALLS_OUT_UNDER_LOCK
auto ProviderDelegate::handleCreateRequest(NotificationsCache& cache, NotificationsInitializer initializer)
    -> ara::core::Future<KeyResult<NotificationsCache>> {
    using Answer = KeyResult<NotificationsCache>;
    TQ_LOG_VERBOSE(*this) << "ProviderDelegate Notification: Create request";
    // Read up front, since the initializer is applied only near the end of this method.
    const std::string clientId = initializer.clientId();
    const auto internalId = initializer.internalNotificationId();

    // An element of the same client and notification may only be replaced once it is finished.
    std::shared_ptr<kpx::services::ovq::triggernotification::provider::Notification> old;
    // Finds the first element of the same client and internal id; an unfinished one refuses the
    // creation with kConflict, and a finished one is kept as old to be replaced.
    for (auto& element : cache.getElements().elements) {
        if (element->clientId() == clientId && element->internalNotificationId() == internalId) {
            if (element->presentationState() != PresentationStates_t::finished) {
                TQ_LOG_WARN(*this) << "The notification with source " << EscapedText{clientId}
                                   << "and internalNotificationId " << internalId
                                   << " already exists (PresentationStates != finished)";
                return readyFuture(Answer{kConflict, std::nullopt});
            }
            old = std::move(element);
            break;
        }
    }
    const auto ovqInput = lockOvqInput();
    if (!ovqInput) {
        TQ_LOG_WARN(*this) << "ProviderDelegate Notification: Unable to lock required interface";
        return readyFuture(Answer{kInternalFailure, std::nullopt});
    }
    // The module's check answers at once; the no-notification value means the trigger key is not
    // in the catalogue, which gives kConflict.
    const auto notificationId = ovqInput->checkNotificationValidity(clientId, internalId).get();
    if (notificationId == NO_NOTIFICATION_ID) {
        TQ_LOG_WARN(*this) << "ProviderDelegate Notification: Create Request rejected, unknown Notification";
        return readyFuture(Answer{kConflict, std::nullopt});
    }

    Answer answer;
    {
        // No parameter can be deleted between the check of the references and the insertion.
        qev::MutexLock lock(referenceMutex_);
        // Checked under referenceMutex_, which parameter deletions also take, so no checked
        // parameter can be removed before the new element stores its references.
        if (!ovqInput->checkParametersValidity(initializer.parameter()).get()) {
            lock.unlock();
            TQ_LOG_WARN(*this) << "ProviderDelegate Notification: Create Request rejected, invalid Parameter";
            return readyFuture(Answer{kConflict, std::nullopt});
        }
        // A replacement takes the old element's place, so the size limit applies only to a new
        // element.
        if (!old && cache.size() >= MAX_ELEMENTS_PER_CACHE) {
            lock.unlock();
            TQ_LOG_WARN(*this) << "ProviderDelegate Notification: Create Request rejected, the resource holds "
                               << MAX_ELEMENTS_PER_CACHE << " elements already";
            return readyFuture(Answer{kConflict, std::nullopt});
        }
        TQ_LOG_VERBOSE(*this) << "ProviderDelegate Notification: Create Request accepted - Source = "
                              << EscapedText{clientId} << ", InternalID = " << internalId;
        // Every accepted element gets a freshly generated key, never one chosen by the client.
        initializer.setId(UUID(tq::UuidGenerator::generateUuid()));
        if (old) {
            TQ_LOG_VERBOSE(*this)
                << "ProviderDelegate Notification: existing notification with the identical setup needs to be removed.";
            // Read before the removal, while the old element can still be read.
            const auto oldParameters = parameterIdsOf(*old);
            const auto removed = cache.prepareRemover(old->getKey()).apply();
            if (removed.code == 0) {
                TQ_LOG_VERBOSE(*this)
                    << "ProviderDelegate Notification: deletion of an existing notification with the identical setup - "
                       "deletion successfull and enqued";
                // Nothing waits for this deletion; it is queued before the new creation.
                ovqInput->enqueDeleteNotification(clientId, internalId);
                // The old element's parameters get a reference check, so the ones it alone used
                // can be deleted after the delay.
                if (!oldParameters.empty()) {
                    startParameterCheckIfPossible(*ovqInput, oldParameters);
                }
            } else if (removed.code != kNotFound) {
                lock.unlock();
                TQ_LOG_WARN(*this) << "The notification with source " << EscapedText{clientId}
                                   << "and internalNotificationId " << internalId
                                   << " already exists. Error during deletion.";
                return readyFuture(Answer{kInternalFailure, std::nullopt});
            }
        }
        // Still under the mutex, so the checked references are stored before any parameter
        // deletion can look for them.
        answer = initializer.apply();
    }
    // The client has its answer before the core hears of the creation. An element that was not
    // stored is not announced: the core would show a notification that no element follows.
    if (answer.code == 0) {
        // Picks the overload by whether the element has parameter references; both carry the
        // catalogue id found above.
        if (initializer.parameter().empty()) {
            ovqInput->enqueCreateNotification(notificationId);
        } else {
            ovqInput->enqueCreateNotification(notificationId, initializer.parameter());
        }
    }
    return readyFuture(std::move(answer));
}

// The request transaction id is taken, its time-out started and its record stored under one
// lock, so the module's answer for it cannot come before the record exists. The module only
// enqueues and starts a timer here (class comment).
QEV_CALLS_OUT_UNDER_LOCK
void ProviderDelegate::handleDeleteRequest(NotificationsCache& cache, NotificationsRemover remover,
                                           ara::core::Promise<DeleteOutput> promise) {
    // Only single-key deletions are accepted; zero or several keys give kConflict at once.
    if (remover.keys().size() != 1) {
        answerDeletion(promise, kConflict);
        return;
    }
    const auto found = cache.getByKey(remover.keys().front());
    // An unknown key also gives kConflict at once.
    if (found.code != 0 || found.elements.empty()) {
        answerDeletion(promise, kConflict);
        return;
    }
    const auto& element = *found.elements.front();
    const std::string clientId = element.clientId();
    const auto internalId = element.internalNotificationId();
    // Read now, because the references are needed after the remover runs, for the follow-up
    // parameter check.
    auto parameterIds = parameterIdsOf(element);

    const auto ovqInput = lockOvqInput();
    if (!ovqInput) {
        TQ_LOG_WARN(*this) << "ProviderDelegate Notification: Unable to lock required interface";
        answerDeletion(promise, kInternalFailure);
        return;
    }
    // The deletion's time-out needs the catalogue id; without one the deletion fails with
    // kInternalFailure.
    const auto notificationId = ovqInput->checkNotificationValidity(clientId, internalId).get();
    if (notificationId == NO_NOTIFICATION_ID) {
        TQ_LOG_WARN(*this) << "ProviderDelegate Notification: GlobalID is not known for the deletion request";
        answerDeletion(promise, kInternalFailure);
        return;
    }
    qev::MutexLock lock(pendingMutex_);
    // With MAX_PENDING_DELETIONS records waiting, a new deletion is refused with kConflict rather
    // than queued.
    if (pendingDeletions_.size() >= MAX_PENDING_DELETIONS) {
        lock.unlock();
        TQ_LOG_WARN(*this) << "ProviderDelegate Notification: Delete Request rejected, " << MAX_PENDING_DELETIONS
                           << " deletions are pending already";
        answerDeletion(promise, kConflict);
        return;
    }
    // The element stays in the cache until processResponseDeleteRequest applies the stored remover
    // for this transaction id.
    const auto requestTxnId = ovqInput->enqueDeleteNotification(clientId, internalId);
    ovqInput->startNotificationDeletionTimeoutTimer(notificationDeletionTimeoutMs_, requestTxnId, notificationId);
    // The remover moves into shared storage and the promise into the record, which from now on
    // owns the client's answer.
    pendingDeletions_.push_back(PendingDeletion{requestTxnId, std::move(promise),
                                                std::make_shared<NotificationsRemover>(std::move(remover)),
                                                std::move(parameterIds)});
}

template <class Cache>
auto ProviderDelegate::elementSubscription(Cache& cache, const UUID& key) -> ara::core::Future<SubscriptionStatus> {
    // A subscription to one element is accepted only while the cache finds its key; otherwise
    // kSubscriptionRefused.
    return readyFuture(SubscriptionStatus{cache.getByKey(key).code == 0 ? std::uint16_t{0} : kSubscriptionRefused});
}

auto ProviderDelegate::validateSubscription(NotificationsCache& cache, const UUID& key)
    -> ara::core::Future<SubscriptionStatus> {
    return elementSubscription(cache, key);
}

auto ProviderDelegate::validateSubscription(NotificationsCache&) -> ara::core::Future<SubscriptionStatus> {
    // Subscriptions to the whole notifications resource are always accepted.
    return readyFuture(SubscriptionStatus{0});
}

// --- Parameters ---

auto ProviderDelegate::handleGetRequest(ParametersCache& cache) -> ara::core::Future<ParametersResult> {
    return readyFuture(cache.getElements());
}

auto ProviderDelegate::handleGetRequest(ParametersCache& cache, const std::string& name)
    -> ara::core::Future<ParametersResult> {
    // Filters the full list by exact name; the cache's code is kept unless nothing matched, and
    // then the answer is kNotFound.
    auto all = cache.getElements();
    ParametersResult named{all.code, {}};
    for (auto& element : all.elements) {
        if (element->name() == name) {
            named.elements.push_back(std::move(element));
        }
    }
    if (named.elements.empty()) {
        named.code = kNotFound;
    }
    return readyFuture(std::move(named));
}

auto ProviderDelegate::handleGetRequest(ParametersCache& cache, const UUID& key) -> ara::core::Future<ParametersResult> {
    return readyFuture(cache.getByKey(key));
}

auto ProviderDelegate::handleGetRequest(ParametersCache& cache, const std::vector<UUID>& keys)
    -> ara::core::Future<ParametersResult> {
    return readyFuture(cache.getByKeys(keys));
}

auto ProviderDelegate::handleSetRequest(ParametersCache&, ParametersUpdater& updater)
    -> ara::core::Future<OperationStatus> {
    TQ_LOG_VERBOSE(*this) << "ProviderDelegate Parameter: Set request";
    const auto ovqInput = lockOvqInput();
    if (!ovqInput) {
        TQ_LOG_WARN(*this) << "ProviderDelegate Parameter: Unable to lock required interface";
        return readyFuture(OperationStatus{kInternalFailure});
    }
    const auto reference = updater.getReference();
    // Invalid values refuse the set with kConflict before the updater is applied.
    if (!ovqInput->checkParameterValidity(reference).get()) {
        TQ_LOG_WARN(*this) << "ProviderDelegate Parameter: Set Request rejected, Parameter has invalid values.";
        return readyFuture(OperationStatus{kConflict});
    }
    TQ_LOG_VERBOSE(*this)
        << "ProviderDelegate Parameter: Successful. Set Request accepted, OVQ Parameter values updated.";
    OperationStatus status;
    try {
        // A throwing apply becomes kInternalFailure; the update message is still queued below.
        status = updater.apply();
    } catch (const std::exception& error) {
        TQ_LOG_ERROR(*this) << "ProviderDelegate Parameter: Exception during apply at update request: " << error.what();
        status = OperationStatus{kInternalFailure};
    }
    // The core gets the parameter's values as they are now, whatever the apply did.
    ovqInput->enqueUpdateParameter(reference);
    return readyFuture(status);
}

auto ProviderDelegate::handleCreateRequest(ParametersCache& cache, ParametersInitializer initializer)
    -> ara::core::Future<KeyResult<ParametersCache>> {
    using Answer = KeyResult<ParametersCache>;
    TQ_LOG_VERBOSE(*this) << "ProviderDelegate Parameter: Create request";
    // The size limit is tested before a check slot is taken, so this refusal costs no slot.
    if (cache.size() >= MAX_ELEMENTS_PER_CACHE) {
        TQ_LOG_WARN(*this) << "ProviderDelegate Parameter: Create Request rejected, the resource holds "
                           << MAX_ELEMENTS_PER_CACHE << " elements already";
        return readyFuture(Answer{kConflict, std::nullopt});
    }
    // A parameter that could never be checked would stay for good: without a free check, no
    // parameter is created.
    const auto ovqInput = lockOvqInput();
    // A slot is reserved only when the module is reachable; without the module no slot is taken
    // and the parameter is created without a check.
    if (ovqInput && !reserveParameterCheck()) {
        TQ_LOG_WARN(*this) << "ProviderDelegate Parameter: Create Request rejected, " << MAX_PARAMETER_CHECKS
                           << " parameter-reference checks are outstanding";
        return readyFuture(Answer{kConflict, std::nullopt});
    }
    // The key is always generated here, never taken from the client.
    initializer.setId(UUID(tq::UuidGenerator::generateUuid()));
    auto answer = initializer.apply();
    if (!ovqInput) {
        if (answer.code == 0) {
            TQ_LOG_WARN(*this) << "ProviderDelegate Parameter: Unable to lock required interface";
        }
    } else if (answer.code == 0) {
        // The slot reserved above now belongs to this parameter's check timer.
        startParameterCheck(*ovqInput, {bytesOf(*answer.key)});
    } else {
        // A failed creation gives its slot back at once.
        releaseParameterCheck();
    }
    return readyFuture(std::move(answer));
}

namespace {

/// Whether a notification element references the parameter.
bool isReferenced(const ProviderDelegate::NotificationsCache* notifications, const UUID& key) {
    // Before serve has run there is no notifications cache, so nothing counts as referenced.
    if (notifications == nullptr) {
        return false;
    }
    const auto all = notifications->getElements();
    // A failed listing also reports the parameter as not referenced.
    return all.code == 0 && std::any_of(all.elements.begin(), all.elements.end(), [&](const auto& element) {
               const auto& references = element->parameter();
               return std::any_of(references.begin(), references.end(),
                                  [&](const auto& reference) { return reference.key == key; });
           });
}

}  // namespace

// The check and the remover take the caches' locks only (class comment); under the reference
// mutex no creation can add a reference between them.
QEV_CALLS_OUT_UNDER_LOCK
auto ProviderDelegate::handleDeleteRequest(ParametersCache& cache, ParametersRemover remover)
    -> ara::core::Future<OperationStatus> {
    // Taken before the reference test, so no notification creation can add a reference to this
    // parameter until the remover has run.
    qev::MutexLock lock(referenceMutex_);
    TQ_LOG_VERBOSE(*this) << "ProviderDelegate Parameter: Delete request";
    // Starts as kNotFound, which stays the answer for several keys, an unknown key, or a throwing
    // apply.
    OperationStatus answer{kNotFound};
    if (remover.keys().size() != 1) {
        TQ_LOG_WARN(*this) << "ProviderDelegate Parameter: Delete request with more than one parameter";
    } else if (isReferenced(notifications_.load(), remover.keys().front())) {
        // The refusal is reported through the cache's logger and answered with kConflict.
        cache.getLogger()->onOvqLog("Parameter deletion not possible - the parameter is referenced");
        answer = OperationStatus{kConflict};
    } else if (cache.getByKey(remover.keys().front()).code == 0) {
        try {
            answer = remover.apply();
        } catch (const std::exception&) {
            TQ_LOG_ERROR(*this) << "ProviderDelegate Parameter: Exception during apply at delete request";
        }
    }
    return readyFuture(answer);
}

auto ProviderDelegate::validateSubscription(ParametersCache& cache, const UUID& key)
    -> ara::core::Future<SubscriptionStatus> {
    return elementSubscription(cache, key);
}

auto ProviderDelegate::validateSubscription(ParametersCache&) -> ara::core::Future<SubscriptionStatus> {
    // Subscriptions to the whole parameters resource are always accepted.
    return readyFuture(SubscriptionStatus{0});
}

}  // namespace qev
