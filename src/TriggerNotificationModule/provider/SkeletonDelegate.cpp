/*
 * Implements each skeleton method by expanding the method list into a call to the algorithm that
 * the method's row of SkeletonDelegateMethods.def names, with the answer type as template
 * argument. Most algorithms run inside serve, which locks the provider, runs the work and wraps
 * its result in a ready future; a missing provider or any exception becomes a fixed status answer.
 * The work reads or changes the notifications or parameters cache and waits on that cache's
 * handler or validator future. The Side structs let Get, Subscribe and Unsubscribe serve both
 * resources with one template.
 */
#include "TriggerNotificationModule/provider/SkeletonDelegate.h"

#include "TriggerNotificationModule/provider/ElementConversion.h"
#include "TriggerNotificationModule/provider/INotificationsHandler.h"
#include "TriggerNotificationModule/provider/IParametersHandler.h"
#include "TriggerNotificationModule/provider/Notification.h"
#include "TriggerNotificationModule/provider/NotificationsInitializer.h"
#include "TriggerNotificationModule/provider/NotificationsRemover.h"
#include "TriggerNotificationModule/provider/NotificationsSubscriptionRecord.h"
#include "TriggerNotificationModule/provider/Parameter.h"
#include "TriggerNotificationModule/provider/ParametersInitializer.h"
#include "TriggerNotificationModule/provider/ParametersRemover.h"
#include "TriggerNotificationModule/provider/ParametersSubscriptionRecord.h"
#include "TriggerNotificationModule/provider/ParametersUpdater.h"
#include "TriggerNotificationModule/provider/ReferenceConversion.h"
#include "TriggerNotificationModule/provider/ResultCodes.h"
#include "TriggerNotificationModule/provider/SourceGrants.h"
#include "TriggerNotificationModule/provider/detail/ReadyFuture.h"

#include <ara/core/promise.h>

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace kpx::services::ovq::triggernotification::provider {

namespace datatypes = services::triggernotification::datatypes;
using services::triggernotification::skeleton::MethodOutput;
using Key = datatypes::Key;
using ExtParams = datatypes::ExtParams;
using Impl = TriggerNotificationProvider::Impl;

namespace {

// Every answer built here is already complete, so the future is ready at once; the second member
// of MethodOutput is value-initialised.
template <class Answer>
ara::core::Future<MethodOutput<Answer>> answer(Answer value) {
    return detail::readyFuture(MethodOutput<Answer>{std::move(value), {}});
}

/// An answer that carries nothing but its status.
template <class Answer>
Answer statusOnly(std::uint16_t status) {
    // Methods whose answer is a bare uint16_t get the status itself; struct answers are
    // value-initialised, so every other member stays at its default.
    if constexpr (std::is_same_v<Answer, std::uint16_t>) {
        return status;
    } else {
        Answer only{};
        only.status = status;
        return only;
    }
}

/// The frame of every method that uses the provider: the work runs with the provider held; the
/// answer `gone` when the provider no longer exists, and `failed` when anything throws (a
/// handler's future included).
template <class Answer, class Work>
ara::core::Future<MethodOutput<Answer>> serve(const SkeletonDelegate& delegate, Answer gone, Answer failed,
                                              Work&& work) {
    // The shared pointer is held until the work returns, so the provider cannot be destroyed in
    // the middle of a call. The catch also covers a handler future whose get() throws.
    try {
        const auto provider = delegate.provider();
        if (!provider) {
            return answer(std::move(gone));
        }
        return answer<Answer>(work(*provider));
    } catch (...) {
        return answer(std::move(failed));
    }
}

/// The same for the element methods, which answer status 500 alone when anything throws.
template <class Answer, class Work>
ara::core::Future<MethodOutput<Answer>> serve(const SkeletonDelegate& delegate, Answer gone, Work&& work) {
    // The failure answer is built with statusOnly alone, so a struct answer built here carries no
    // list, even where `gone` has one.
    return serve(delegate, std::move(gone), statusOnly<Answer>(kInternalFailure), std::forward<Work>(work));
}

// The identity the platform reports for the application making the current method call. It is
// compared with element owners and source grants.
const std::string& caller() { return ara::com::internal::SkeletonBase::callerIdentity(); }

/// Whether the caller may change or delete the element: it created it, or the element is gone
/// (then the request finds nothing, as it would without the check).
template <class Cache>
bool callerOwns(const Cache& cache, const internal::datatypes::UUID& key) {
    // An element with no recorded owner, including one that does not exist, passes. The request
    // then goes on to find nothing, or to act on it.
    const auto owner = cache.ownerOf(key);
    if (owner && *owner != caller()) {
        cache.getLogger()->onOvqLog("Request refused: the element " + internal::datatypes::ToString(key) +
                                    " belongs to another application than " + caller());
        return false;
    }
    return true;
}

// --- the two resources ---

struct NotificationsSide {
    using Response = datatypes::notificationsResponse;
    using Record = NotificationsSubscriptionRecord;
    // Each Side bundles what the shared templates need from one resource: its cache on the
    // provider, its subscription record type and its conversion to the interface's element list.
    static NotificationsCache& cache(Impl& provider) { return provider.getNotifications(); }
    template <class Elements>
    static auto toExtern(const Elements& elements) {
        return notificationsFromInternToExtern(elements);
    }
};

struct ParametersSide {
    using Response = datatypes::parametersResponse;
    using Record = ParametersSubscriptionRecord;
    // Only this side has expandedList, so only parameters have a place in the expanded
    // TriggerNotificationResponse through listOf.
    static ParametersCache& cache(Impl& provider) { return provider.getParameters(); }
    template <class Elements>
    static auto toExtern(const Elements& elements) {
        return parametersFromInternToExtern(elements);
    }
    /// Expanded answers carry parameters in their parameters member.
    static auto& expandedList(datatypes::TriggerNotificationResponse& response) { return response.parameters; }
};

// The four query forms of a get, chosen by the method's arguments.
template <class Cache>
auto query(Cache& cache, const ExtParams&) {
    // Each query form waits for the handler's future on the calling method thread. Overload
    // resolution on the method's own argument types picks the form, and ExtParams is ignored.
    return cache.handler()->handleGetRequest(cache).get();
}
template <class Cache>
auto query(Cache& cache, const Key& key, const ExtParams&) {
    // The single key goes through fromKey into the internal UUID before the lookup.
    return cache.handler()->handleGetRequest(cache, internal::datatypes::fromKey(key)).get();
}
template <class Cache>
auto query(Cache& cache, const std::string& name, const ExtParams&) {
    return cache.handler()->handleGetRequest(cache, name).get();
}
template <class Cache>
auto query(Cache& cache, const std::vector<Key>& keys, const ExtParams&) {
    // The whole key list is converted in one call and looked up in a single request.
    return cache.handler()->handleGetRequest(cache, internal::datatypes::fromKey(keys)).get();
}

/// A request's value as the provider record keeps it; an enumeration keeps its low eight bits.
template <class To, class From>
To converted(const From& value) {
    // The value is narrowed first to the source enum's underlying type and then to the target's.
    // For example, with an int-based source and a uint8_t-based target, 261 becomes 5.
    if constexpr (std::is_enum_v<To>) {
        return static_cast<To>(static_cast<std::underlying_type_t<To>>(static_cast<std::underlying_type_t<From>>(value)));
    } else {
        return static_cast<To>(value);
    }
}

// The values of a parameter element a request names (position included where it has one).
#define TN_PARAMETER_PROPERTY(attribute, setter, type)                                                 \
    template <class Request, class Builder>                                                            \
    auto set_##attribute(const Request& request, Builder& builder, int)->decltype(request.attribute, void()) { \
        if (request.attribute) {                                                                       \
            builder.setter(converted<type>(*request.attribute));                                       \
        }                                                                                              \
    }                                                                                                  \
    template <class Request, class Builder>                                                            \
    void set_##attribute(const Request&, Builder&, long) {}
#include "TriggerNotificationModule/provider/ParameterProperties.def"

// Each property has two set_ overloads. The int one exists only when the request has that member,
// and is preferred for the literal 0. The long one is the fallback that does nothing, so one
// property list serves create and set requests with different members.
template <class Request, class Builder>
void setPresentValues(const Request& request, Builder& builder) {
// One call per row of ParameterProperties.def, each passing 0 so the member-checking overload wins
// where it applies.
#define TN_PARAMETER_PROPERTY(attribute, setter, type) set_##attribute(request, builder, 0);
#include "TriggerNotificationModule/provider/ParameterProperties.def"
}

/// Makes absent every value and unit whose flag is true; the name and position stay.
template <class Builder>
void undefineFlagged(const datatypes::ParametersUndefine& request, Builder& builder) {
// The name check is resolved at compile time, so position is never undefined. A flag that is
// absent counts as false through value_or.
#define TN_PARAMETER_PROPERTY(attribute, setter, type)                                 \
    if constexpr (std::string_view(#attribute) != "position") {                        \
        if (request.attribute.value_or(false)) {                                       \
            builder.setter(std::nullopt);                                              \
        }                                                                              \
    }
#include "TriggerNotificationModule/provider/ParameterProperties.def"
}

// --- the algorithms of SkeletonDelegateMethods.def ---

struct Refused {
    // Methods mapped to this answer 403 without looking at the provider.
    template <class Answer, class... Args>
    static ara::core::Future<MethodOutput<Answer>> run(SkeletonDelegate&, const Args&...) {
        return answer(statusOnly<Answer>(kForbidden));
    }
};

// Subscription methods mapped here answer 65535 without looking at the provider.
struct SubscriptionRefused {
    template <class Answer, class... Args>
    static ara::core::Future<MethodOutput<Answer>> run(SkeletonDelegate&, const Args&...) {
        return answer(statusOnly<Answer>(kSubscriptionRefused));
    }
};

/// The answer of a creation from the handler's result.
template <class KeyResult>
datatypes::CreateResponse created(const KeyResult& result) {
    // The key is returned only on success with a key present. On any other code the response
    // carries the handler's status and leaves the key at its default.
    datatypes::CreateResponse response;
    response.status = result.code;
    if (result.code == kDone && result.key) {
        response.key = internal::datatypes::toKey(*result.key);
    }
    return response;
}

// Notification creation: it checks the source grant and the references, then passes an initializer
// with fixed initial states and the caller as owner to the handler.
struct CreateNotification {
    template <class Answer>
    static ara::core::Future<MethodOutput<Answer>> run(SkeletonDelegate& delegate,
                                                       const datatypes::NotificationsCreate& request, const ExtParams&) {
        return serve(delegate, statusOnly<Answer>(kInternalFailure), [&](Impl& provider) {
            auto& cache = provider.getNotifications();
            auto initializer = cache.prepareInitializer();
            // Unset request members leave the initializer's prepared values in place.
            if (request.internalNotificationId) {
                initializer.setInternalNotificationId(*request.internalNotificationId);
            }
            if (request.clientId) {
                initializer.setClientId(*request.clientId);
            }
            // The grant is checked against the initializer's clientId after the request's value
            // was applied. A request without a clientId is therefore checked against the prepared
            // one, and the check comes before the references are looked at.
            if (!isSourceGranted(caller(), initializer.clientId())) {
                cache.getLogger()->onOvqLog("Create request refused: the application " + caller() +
                                            " may not raise notifications of the source " + initializer.clientId());
                return statusOnly<Answer>(kForbidden);
            }
            if (request.parameter) {
                auto references = fromRef(*request.parameter);
                // fromRef drops incomplete references, so a shorter result means at least one of
                // them lacked a key or an id, and the whole creation is answered 409.
                if (references.size() < request.parameter->size()) {
                    return statusOnly<Answer>(kConflict);
                }
                initializer.setParameter(std::move(references));
            }
            // A new notification starts unconfirmed, unrejected and in the initialized
            // presentation state, whatever the request contains.
            initializer.setIsConfirmed(false).setIsRejected(false).setPresentationState(
                PresentationStates_t::initialized);
            // The recorded owner is what callerOwns later compares for delete requests.
            initializer.setOwner(caller());
            return created(cache.handler()->handleCreateRequest(cache, std::move(initializer)).get());
        });
    }
};

// Parameter creation copies the name and every value the request carries, records the caller as
// owner and answers with the handler's code and key.
struct CreateParameter {
    template <class Answer>
    static ara::core::Future<MethodOutput<Answer>> run(SkeletonDelegate& delegate,
                                                       const datatypes::ParametersCreate& request, const ExtParams&) {
        return serve(delegate, statusOnly<Answer>(kInternalFailure), [&](Impl& provider) {
            auto& cache = provider.getParameters();
            auto initializer = cache.prepareInitializer();
            if (request.name) {
                initializer.setName(*request.name);
            }
            setPresentValues(request, initializer);
            initializer.setOwner(caller());
            return created(cache.handler()->handleCreateRequest(cache, std::move(initializer)).get());
        });
    }
};

// Unlike the other element methods, this one does not use serve, because the handler keeps the
// method's promise and may answer after this function returns.
struct DeleteNotification {
    template <class Answer>
    static ara::core::Future<MethodOutput<Answer>> run(SkeletonDelegate& delegate, const Key& key, const ExtParams&) {
        // The handler answers through the method's own promise, now or once the core switched
        // the notification off.
        ara::core::Promise<MethodOutput<Answer>> promise;
        // The future is taken before the promise can be moved away to the handler.
        auto future = promise.get_future();
        // Records whether the promise has been moved. After the move the local promise can no
        // longer be set, so a later exception must be answered through a new future.
        bool handedOver = false;
        try {
            const auto provider = delegate.provider();
            if (!provider) {
                // A missing provider answers 500 here too, matching the `gone` answer of the other
                // element methods.
                promise.set_value(MethodOutput<Answer>{kInternalFailure, {}});
                return future;
            }
            auto& cache = provider->getNotifications();
            const auto element = internal::datatypes::fromKey(key);
            if (!callerOwns(cache, element)) {
                promise.set_value(MethodOutput<Answer>{kForbidden, {}});
                return future;
            }
            auto remover = cache.prepareRemover(element);
            // This is set before the call because the promise is moved into the argument;
            // prepareRemover throwing above still leaves it false.
            handedOver = true;
            cache.handler()->handleDeleteRequest(cache, std::move(remover), std::move(promise));
            return future;
        } catch (...) {
            if (handedOver) {
                // The promise now belongs to the handler, so a separate ready future carries the
                // 500.
                return answer<Answer>(kInternalFailure);
            }
            promise.set_value(MethodOutput<Answer>{kInternalFailure, {}});
            return future;
        }
    }
};

struct DeleteParameter {
    template <class Answer>
    static ara::core::Future<MethodOutput<Answer>> run(SkeletonDelegate& delegate, const Key& key, const ExtParams&) {
        // The parameter deletion's answer is the handler's code alone, or 403 when another
        // application created the element.
        return serve(delegate, statusOnly<Answer>(kInternalFailure), [&](Impl& provider) {
            auto& cache = provider.getParameters();
            const auto element = internal::datatypes::fromKey(key);
            if (!callerOwns(cache, element)) {
                return kForbidden;
            }
            // Whether a notification still references it is the handler's check, made where no
            // creation can add a reference meanwhile.
            return cache.handler()->handleDeleteRequest(cache, cache.prepareRemover(element)).get().code;
        });
    }
};

/// Set and undefine of a parameter element: the updater on the stored element, changed by
/// `change`, goes to the handler.
template <class Change>
std::uint16_t changeParameter(Impl& provider, const Key& key, Change&& change) {
    // Shared by set and undefine: look up, check ownership, change a copy, then hand it to the
    // handler.
    auto& cache = provider.getParameters();
    auto found = cache.getByKey(internal::datatypes::fromKey(key));
    // A missing element answers 404 before ownership is checked.
    if (found.elements.empty()) {
        return kNotFound;
    }
    // The check uses the stored element's own key rather than the converted request key.
    if (!callerOwns(cache, found.elements.front()->getKey())) {
        return kForbidden;
    }
    // The updater starts as a copy of the stored element, so anything `change` does not touch
    // keeps its stored value when the handler applies it.
    auto updater = cache.prepareUpdater(found.elements.front());
    change(updater);
    return cache.handler()->handleSetRequest(cache, updater).get().code;
}

struct SetParameter {
    template <class Answer>
    static ara::core::Future<MethodOutput<Answer>> run(SkeletonDelegate& delegate, const Key& key,
                                                       const datatypes::ParametersSet& request, const ExtParams&) {
        return serve(delegate, statusOnly<Answer>(kInternalFailure), [&](Impl& provider) {
            // Only the values present in the request are written; absent ones stay as stored.
            return changeParameter(provider, key, [&](ParametersUpdater& updater) { setPresentValues(request, updater); });
        });
    }
};

struct UndefineParameter {
    template <class Answer>
    static ara::core::Future<MethodOutput<Answer>> run(SkeletonDelegate& delegate, const Key& key,
                                                       const datatypes::ParametersUndefine& request, const ExtParams&) {
        return serve(delegate, statusOnly<Answer>(kInternalFailure), [&](Impl& provider) {
            // Only flagged values and units become absent; everything else stays as stored.
            return changeParameter(provider, key, [&](ParametersUpdater& updater) { undefineFlagged(request, updater); });
        });
    }
};

/// Where a get puts its list: the elements of a plain answer, or the resource's member of an
/// expanded one.
template <class Side, class Answer>
auto& listOf(Answer& response) {
    // Expanded answers keep the list in the resource's own member, plain ones in elements, and the
    // choice is made at compile time by answer type.
    if constexpr (std::is_same_v<Answer, datatypes::TriggerNotificationResponse>) {
        return Side::expandedList(response);
    } else {
        return response.elements;
    }
}

template <class Side>
struct Get {
    template <class Answer, class... Args>
    static ara::core::Future<MethodOutput<Answer>> run(SkeletonDelegate& delegate, const Args&... args) {
        // The no-provider answer gets an empty, present list rather than an absent one.
        Answer gone = statusOnly<Answer>(kInternalFailure);
        listOf<Side>(gone).emplace();
        return serve(delegate, std::move(gone), [&](Impl& provider) {
            // The Args are the method's own arguments, so the query overload follows the method's
            // signature.
            const auto result = query(Side::cache(provider), args...);
            Answer response = statusOnly<Answer>(result.code);
            auto& list = listOf<Side>(response);
            // The list is present on every code; it is filled only when the query succeeded.
            list.emplace();
            if (result.code == kDone) {
                *list = Side::toExtern(result.elements);
            }
            return response;
        });
    }
};

struct ExpandedNotifications {
    template <class Answer, class... Args>
    static ara::core::Future<MethodOutput<Answer>> run(SkeletonDelegate& delegate, const Args&... args) {
        // Both lists start present and empty, and every path copies from this answer, so a failed
        // step still answers with two empty lists.
        Answer empty = statusOnly<Answer>(kInternalFailure);
        empty.notifications.emplace();
        empty.parameters.emplace();
        // The answer passed as the no-provider answer is this same one, with status 500 and empty
        // lists.
        return serve(delegate, empty, [&](Impl& provider) {
            Answer response = empty;
            const auto notifications = query(provider.getNotifications(), args...);
            response.status = notifications.code;
            if (notifications.code != kDone) {
                return response;
            }
            // The parameter keys of all found notifications go into one list, duplicates kept. For
            // example, two notifications with one and two references give three keys.
            std::vector<internal::datatypes::UUID> keys;
            for (const auto& element : notifications.elements) {
                for (const auto& reference : element->parameter()) {
                    keys.push_back(reference.key);
                }
            }
            auto& parametersCache = provider.getParameters();
            // One lookup for all referenced parameters. Its code replaces the notifications' code,
            // so both lists are filled only when both lookups answered 0.
            const auto parameters = parametersCache.handler()->handleGetRequest(parametersCache, keys).get();
            response.status = parameters.code;
            if (parameters.code == kDone) {
                response.notifications = notificationsFromInternToExtern(notifications.elements);
                response.parameters = parametersFromInternToExtern(parameters.elements);
            }
            return response;
        });
    }
};

template <class Side>
struct Subscribe {
    using Answer = datatypes::TriggerNotificationSubscriptionResponse;

    /// Resource-wide.
    template <class>
    static ara::core::Future<MethodOutput<Answer>> run(SkeletonDelegate& delegate, const Key& clientKey,
                                                       const Key& subscriptionKey, const ExtParams&) {
        // Resource-wide subscriptions answer 65535 for every failure, including a validator
        // refusal, and report event group 0 on success.
        return serve(delegate, refused(), refused(), [&](Impl& provider) {
            auto& cache = Side::cache(provider);
            // The validator is asked first; the record limit is checked only when it agreed.
            if (cache.validator()->validateSubscription(cache).get().code != kDone || full(cache)) {
                return refused();
            }
            cache.addResourceWideRecord(typename Side::Record(internal::datatypes::fromKey(clientKey),
                                                              internal::datatypes::fromKey(subscriptionKey)));
            return made(subscriptionKey, 0);
        });
    }

    /// Element-wide, on the client's unicast event group.
    template <class>
    static ara::core::Future<MethodOutput<Answer>> run(SkeletonDelegate& delegate, const Key& clientKey,
                                                       const Key& subscriptionKey, const Key& elementKey,
                                                       const ExtParams&) {
        return serve(delegate, refused(), refused(), [&](Impl& provider) {
            auto& cache = Side::cache(provider);
            const auto element = internal::datatypes::fromKey(elementKey);
            // Unlike the resource-wide form, a validator refusal is passed through with the
            // validator's own status.
            const auto status = cache.validator()->validateSubscription(cache, element).get().code;
            if (status != kDone) {
                return statusOnly<Answer>(status);
            }
            const auto client = internal::datatypes::fromKey(clientKey);
            // A full cache skips the allocation and yields group 0, which is refused like an
            // allocation that returned 0.
            const auto group = full(cache) ? 0 : cache.getAndMAybeAllocateEventGroupForClient(client);
            if (group == 0) {
                return refused();
            }
            cache.addElementWideRecord(
                typename Side::Record(client, internal::datatypes::fromKey(subscriptionKey), element, group));
            return made(subscriptionKey, group);
        });
    }

    // 65535 with every other member at its default.
    static Answer refused() { return statusOnly<Answer>(kSubscriptionRefused); }

    // The client's own subscription key is echoed back together with the event group it must
    // listen on.
    static Answer made(const Key& subscriptionKey, std::uint8_t group) {
        Answer response = statusOnly<Answer>(kDone);
        response.subscriptionKey = subscriptionKey;
        response.eventGroup = group;
        return response;
    }

    template <class Cache>
    static bool full(const Cache& cache) {
        // The limit counts records of both kinds together. With 4095 records one more is accepted;
        // at 4096 the next is refused.
        return cache.subscriptionRecordCount() >= SkeletonDelegate::MAX_SUBSCRIPTIONS_PER_RESOURCE;
    }
};

template <class Side>
struct Unsubscribe {
    template <class Answer>
    static ara::core::Future<MethodOutput<Answer>> run(SkeletonDelegate& delegate, const Key& clientKey,
                                                       const Key& subscriptionKey, const ExtParams&) {
        // Every failure, a missing provider included, answers 65535; only a removal answers 2.
        return serve(delegate, kSubscriptionRefused, kSubscriptionRefused, [&](Impl& provider) {
            auto& cache = Side::cache(provider);
            const typename Side::Record record(internal::datatypes::fromKey(clientKey),
                                               internal::datatypes::fromKey(subscriptionKey));
            // Both kinds are always looked at.
            const bool resourceWide = cache.removeResourceWideRecord(record);
            // Both removals run as separate statements so that neither is skipped by
            // short-circuiting; a key held by both kinds is removed from both.
            const bool elementWide = cache.removeElementWideRecord(record);
            return resourceWide || elementWide ? kUnsubscribed : kSubscriptionRefused;
        });
    }
};

}  // namespace

// One alias per method: the algorithm of its row.
namespace served {
// Each row of the methods file becomes an alias from a method name to its algorithm struct, which
// the method definitions below look up by name.
#define TN_SERVE(method, algorithm) using method = algorithm;
#include "TriggerNotificationModule/provider/SkeletonDelegateMethods.def"
}  // namespace served

SkeletonDelegate::SkeletonDelegate(ara::com::InstanceIdentifier instance, ara::com::MethodCallProcessingMode mode)
    : TriggerNotificationSkeleton(std::move(instance), mode) {}

// Withdraws the offer so the platform stops dispatching calls before the delegate's members are
// destroyed.
SkeletonDelegate::~SkeletonDelegate() { StopOfferService(); }

// Strips the parentheses around a row's argument list so that it can be spliced into the run call.
#define TN_ARGUMENTS(...) __VA_ARGS__
// Each row defines one override that forwards its arguments, with the row's answer type, to the
// run of the algorithm aliased under the same name.
#define TN_METHOD(name, answer, parameters, arguments)                                     \
    auto SkeletonDelegate::name parameters->ara::core::Future<MethodOutput<answer>> {      \
        return served::name::template run<answer>(*this, TN_ARGUMENTS arguments);         \
    }
#include <kpx/services/triggernotification/TriggerNotificationMethods.def>
#undef TN_ARGUMENTS

}  // namespace kpx::services::ovq::triggernotification::provider
