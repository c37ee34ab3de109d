/*
 * Expands the vehicle service table into the module's client handling. initializeGenerated fetches
 * one client per service from the factory, wires it and registers one data callback per field.
 * Each callback holds the module weakly and forwards into it, where the data is queued.
 * forEachClient applies one life-cycle step to the clients in table order.
 * processServiceResourceReceivedMessage hands received records to the switch checker under their
 * resource.
 */
#include "ConditionCheckerModule/ConditionCheckerModuleGenerated.h"

#include "PersistencyModule/ServiceConfigurationInterface.h"

#include <ConditionCheckerModule/clients/VehicleServiceClientBases.h>
#include <tq/TimerManagerBase.h>

namespace qev {
namespace {

using tq::log::LogLevel;

// Used when the configuration is gone: the compiled-in configuration's own values.
constexpr unsigned int DEFAULT_INITIAL_TIMEOUT_MS = 5000;
constexpr unsigned int DEFAULT_GENERAL_TIMEOUT_MS = 2000;

using ModuleRef = std::weak_ptr<ConditionCheckerModuleImpl>;

template <ConditionCheckerServiceResource R>
ServiceFieldCallback<ResourceRecordT<R>> dataCallback(const ModuleRef& module) {
    // A module already destroyed makes the callback drop the data.
    return [module](std::shared_ptr<std::vector<ResourceRecordT<R>>> data) {
        if (auto self = module.lock()) {
            self->serviceResourceDataReceived<R>(std::move(data));
        }
    };
}

tq::ServiceClient::TimeoutCallback timeoutCallback(const ModuleRef& module, ConditionCheckerService service) {
    return [module, service](const tq::ServiceTimeoutEvent& event) {
        if (auto self = module.lock()) {
            self->serviceTimeoutEvent(service, event);
        }
    };
}

tq::ServiceClient::ErrorCallback errorCallback(const ModuleRef& module) {
    return [module](const tq::TransactionId& transactionId, const tq::ServiceErrorEvent& event) {
        if (auto self = module.lock()) {
            self->serviceErrorEvent(transactionId, event);
        }
    };
}

// Only the client that polls its fields reports request errors.
#define QEV_WIRE_ERROR_CALLBACK_SUBSCRIBE(client)
// Only services marked POLL get the error callback; SUBSCRIBE expands to nothing.
#define QEV_WIRE_ERROR_CALLBACK_POLL(client) client->setErrorCallback(errorCallback(module));

}  // namespace

// The module thread dispatches into this part: it ends before this part goes. The clients are
// then released in reverse declaration order, the last service first.
ConditionCheckerModuleGenerated::~ConditionCheckerModuleGenerated() { stopThread(); }

bool ConditionCheckerModuleGenerated::processServiceResourceReceivedMessage(ServiceResourceReceivedMessage& message) {
    visitResource(message.getResourceId(), [this, &message](auto tag) {
        using Record = typename decltype(tag)::Record;
        // Every received-data message carries the records of its own resource.
        const auto& received = static_cast<const ServiceResourceReceivedDataMessage<Record>&>(message);
        // The record type comes from the tag that visitResource picks for the message's resource
        // id.
        getSwitchOnOffChecker().update(tag.resource, received.getData());
    });
    return true;
}

bool ConditionCheckerModuleGenerated::initializeGenerated() {
    unsigned int initialTimeout = DEFAULT_INITIAL_TIMEOUT_MS;
    unsigned int generalTimeout = DEFAULT_GENERAL_TIMEOUT_MS;
    // The configured time-outs replace the defaults only while the configuration object still
    // exists.
    if (auto configuration = getServiceConfigurationInterface().lock()) {
        initialTimeout = configuration->getServiceInitialTimeout();
        generalTimeout = configuration->getServiceGeneralTimeout();
    } else {
        TQ_LOG_ERROR(*this) << "ServiceConfigurationInterface expired";
    }

    // weak_from_this is empty unless the module is owned by a shared_ptr; every callback would
    // then reach nothing.
    const ModuleRef module = weak_from_this();
    bool result = true;
    // Once a client refuses to initialise, the later ones are still fetched and wired, but not
    // initialised.
    const auto wire = [&](tq::ServiceClient& client, ConditionCheckerService service) {
        client.setLogger(logger());
        if (result) {
            // Once result is false, later clients are not initialised but still get their logger,
            // timers and callbacks.
            result = client.initialize();
        }
        client.setTimerManager(getTimerManager());
        client.setInitialServiceTimeout(initialTimeout);
        client.setGeneralServiceTimeout(generalTimeout);
        client.setTimeoutCallback(timeoutCallback(module, service));
    };

// Per service: fetch the client, wire it, and add the error callback when its access is POLL.
#define VEHICLE_SERVICE(Svc, svc, SVC, index, serviceId, access)     \
    serviceClient##Svc = getServiceFactory()->create##Svc##Service(); \
    wire(*serviceClient##Svc, ConditionCheckerService::SVC);          \
    QEV_WIRE_ERROR_CALLBACK_##access(serviceClient##Svc)
// Per field: registers the callback that delivers records of the resource named by service and
// field.
#define VEHICLE_FIELD(Svc, svc, SVC, field, Field, FIELD, METHOD, methodId, resource) \
    serviceClient##Svc->register##Field##Callback(dataCallback<ConditionCheckerServiceResource::SVC##_##FIELD>(module));
#include <kpx/services/VehicleServices.def>

    // False when any client refused to initialise.
    return result;
}

template <typename Step>
bool ConditionCheckerModuleGenerated::forEachClient(Step step) {
    // A client that is missing (the module was never initialised) refuses like a failed step.
#define VEHICLE_SERVICE(Svc, svc, SVC, index, serviceId, access) \
    if (!serviceClient##Svc || !step(*serviceClient##Svc)) {     \
        return false;                                             \
    }
#include <kpx/services/VehicleServices.def>
    return true;
}

bool ConditionCheckerModuleGenerated::reinitializeGenerated() {
    // Stops at the first client whose reinitialize returns false; the same holds for the three
    // steps below.
    return forEachClient([](tq::Service& client) { return client.reinitialize(); });
}

bool ConditionCheckerModuleGenerated::startGenerated() {
    return forEachClient([](tq::Service& client) { return client.start(); });
}

bool ConditionCheckerModuleGenerated::stopGenerated() {
    return forEachClient([](tq::Service& client) { return client.stop(); });
}

bool ConditionCheckerModuleGenerated::shutdownGenerated() {
    return forEachClient([](tq::Service& client) { return client.shutdown(); });
}

std::shared_ptr<ConditionCheckerModuleInterface> createConditionCheckerModule() {
    // make_shared makes the module owned by a shared_ptr, which weak_from_this and
    // shared_from_this need.
    return std::make_shared<ConditionCheckerModuleGenerated>();
}

}  // namespace qev
