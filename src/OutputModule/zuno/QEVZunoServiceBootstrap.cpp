/*
 * Constructing the bootstrap publishes the data-handler delegate, starts the limited data thread
 * and publishes the database. startupImpl creates a fresh monitor and registration and lists the
 * database's services as registry records. It then launches one HTTP server per port, fails if any
 * service's port has no server, registers the services and hooks the monitor events. shutdownImpl
 * undoes these steps in reverse and resets monitor and registration, so the next start rebuilds
 * them. createSubscriptionInterface restarts a stopped data thread before publishing the trigger.
 */
#include "OutputModule/zuno/QEVZunoServiceBootstrap.h"

#include "OutputModule/zuno/QEVIServiceDataHandlerDelegate.h"
#include "OutputModule/zuno/QEVServiceJSONDataCache.h"

#include <ApplicationServices/ApplicationServices.h>
#include <Http/HTTPServerFactory.h>
#include <Logging/Log.h>
#include <MicroServiceInfo.h>
#include <RequestHandlerFactory.h>
#include <SubscrTriggerTQService.h>
#include <TQServiceJSONDataCache.h>
#include <ZunoServiceRegistration.h>

#include <Poco/Delegate.h>

#include <stdexcept>
#include <typeinfo>

namespace qevservicezuno {

namespace {

using Zuno::Mapping::IServiceDataHandler;
using Zuno::Service::SRServiceMonitor;
using Zuno::TQService::SubscrTriggerTQService;
using Zuno::TQService::TQServiceJSONDataCache;

}  // namespace

QEVZunoServiceBootstrap::QEVZunoServiceBootstrap(IServiceDataHandler* handler) {
    // The delegate keeps a reference to *handler, so handler must be non-null. The database below
    // gets the same pointer directly.
    ApplicationServices::publish(Poco::SharedPtr<IServiceDataHandler>(new QEVIServiceDataHandlerDelegate(*handler)));
    // The limits are set before the thread starts, so they apply to every message it queues.
    dataThread_.setQueueLimits(DATA_QUEUE_CRITICAL, DATA_QUEUE_LOWER);
    dataThread_.start();
    ApplicationServices::publish(
        Poco::SharedPtr<TQServiceJSONDataCache>(new QEVServiceJSONDataCache(dataThread_, handler)));
}

QEVZunoServiceBootstrap::~QEVZunoServiceBootstrap() {
    shutdown();
    // Withdrawn in the reverse order of publication in the constructor.
    ApplicationServices::withdrawAll<TQServiceJSONDataCache>();
    ApplicationServices::withdrawAll<IServiceDataHandler>();
    servers_.clear();
}

Poco::SharedPtr<Zuno::Service::SubscriptionTrigger> QEVZunoServiceBootstrap::createSubscriptionInterface() {
    const auto cache = ApplicationServices::getService<TQServiceJSONDataCache>();
    // The trigger needs the database of the locator; without it, the trigger is not built.
    if (!cache) {
        throw std::invalid_argument("mandatory dependency to JSONDataCache is null");
    }
    if (!dataThread_.isRunning()) {
        // A start after a stop: the base asks for the trigger before the start steps run.
        dataThread_.start();
    }
    Poco::SharedPtr<SubscrTriggerTQService> trigger(new SubscrTriggerTQService(dataThread_, cache));
    ApplicationServices::publish(trigger);
    return trigger;
}

std::vector<Zuno::MicroServiceInfo> QEVZunoServiceBootstrap::serviceList() {
    std::vector<Zuno::MicroServiceInfo> services;
    // The registration is only pointed at the database when the locator still holds one.
    // getServiceListImpl fills the list either way.
    if (auto cache = ApplicationServices::getService<TQServiceJSONDataCache>()) {
        registration_->setCache(*cache);
    }
    registration_->getServiceListImpl(services);
    return services;
}

bool QEVZunoServiceBootstrap::startupImpl() {
    // Both objects are new on every start because shutdownImpl resets them.
    monitor_.reset(new SRServiceMonitor());
    registration_.reset(new Zuno::Service::ZunoServiceRegistryRegistration(dataThread_));

    auto services = serviceList();
    launchServers(services);
    ZUNO_LOG_TRACE << "Launched services!." << '\n';
    for (const auto& service : services) {
        // Example: two services on port 8080 start one server, and both pass this check. A port
        // whose server failed startup is absent from servedPorts_ and ends the start with false.
        if (servedPorts_.count(static_cast<std::uint16_t>(service.getPort())) == 0) {
            ZUNO_LOG_ERROR << "No server for port " << service.getPort() << " of service " << service.getName()
                           << '\n';
            return false;
        }
    }

    // A failed registration only warns; the start still succeeds, and the monitor's entry-gone
    // handler gets another chance to register.
    if (registration_->registerServicesImpl(services)) {
        ZUNO_LOG_TRACE << "Registered services." << '\n';
    } else {
        ZUNO_LOG_WARNING << "Failed to register services!" << '\n';
    }
    monitor_->serviceEntryGone += Poco::delegate(this, &QEVZunoServiceBootstrap::onServiceEntryGone);
    monitor_->serviceRegistryStatusChanged +=
        Poco::delegate(this, &QEVZunoServiceBootstrap::onServiceRegistryStatusChanged);
    // Only the first service's UUID is watched.
    if (!services.empty()) {
        monitor_->addUUID(services.front().getIdString());
    }
    return true;
}

void QEVZunoServiceBootstrap::launchServers(const std::vector<Zuno::MicroServiceInfo>& services) {
    Poco::SharedPtr<Poco::Net::HTTPRequestHandlerFactory> handlers(
        new Zuno::TQService::RequestHandlerFactory(dataThread_));
    for (const auto& service : services) {
        Zuno::Net::HTTPServerFactory::Parameter parameter;
        parameter.name = service.getName();
        parameter.port = static_cast<std::uint16_t>(service.getPort());
        parameter.localhostOnly = false;
        parameter.minThreads = 2;
        parameter.maxThreads = 0;
        ZUNO_LOG_TRACE << "Launching service: " << parameter.name << '\n';
        ZUNO_LOG_TRACE << "Port: " << parameter.port << '\n';
        ZUNO_LOG_TRACE << "URI: " << service.getUriString() << '\n';
        // A later service on an already served port logs the earlier service's name and gets no
        // server.
        const auto taken = servedPorts_.find(parameter.port);
        if (taken != servedPorts_.end()) {
            ZUNO_LOG_TRACE << parameter.name << " is listening on same Port (" << parameter.port << ") as "
                           << taken->second << '\n';
            continue;
        }
        Poco::SharedPtr<Zuno::Net::HTTPServerFactory> server(new Zuno::Net::HTTPServerFactory(parameter, handlers));
        // A server whose startup fails is neither kept nor recorded under its port.
        if (server->startup()) {
            servers_.push_back(server);
            servedPorts_.emplace(parameter.port, parameter.name);
        }
    }
}

void QEVZunoServiceBootstrap::onServiceRegistryStatusChanged(SRServiceMonitor::SRStatus& status) {
    if (status == SRServiceMonitor::SR_AVAILABLE) {
        ZUNO_LOG_INFO << "Service registry is available again." << '\n';
    } else if (status == SRServiceMonitor::SR_FAILED) {
        ZUNO_LOG_WARNING << "Service registry not reachable anymore." << '\n';
    }
}

void QEVZunoServiceBootstrap::onServiceEntryGone(std::string& id) {
    ZUNO_LOG_WARNING << "Service with UUID " << id << " not registered at service registry anymore. Registering services."
                     << '\n';
    // Example: on success, the first service's current id is watched again. On failure, the gone
    // id is re-added so the next monitor period retries.
    auto services = serviceList();
    if (registration_->registerServicesImpl(services)) {
        if (!services.empty()) {
            monitor_->addUUID(services.front().getIdString());
        }
        ZUNO_LOG_INFO << "Registered services." << '\n';
    } else {
        ZUNO_LOG_WARNING << "Failed to register services!" << '\n';
        monitor_->addUUID(id);
    }
}

void QEVZunoServiceBootstrap::stopDataThread() { dataThread_.stop(); }

bool QEVZunoServiceBootstrap::shutdownImpl() {
    // One deadline for the servers of every port: a stop waits for them together, not in turn.
    const auto deadline = Zuno::Net::HTTPServerFactory::StopDeadline::fromNow();
    for (auto& server : servers_) {
        server->shutdownBy(deadline);
    }
    // Stopped factories are dropped: a later start launches new ones.
    servers_.clear();
    servedPorts_.clear();
    if (monitor_) {
        // The handlers are removed before the registration is unregistered and the monitor and
        // registration are reset. This way no event handler runs against reset pointers.
        monitor_->serviceEntryGone -= Poco::delegate(this, &QEVZunoServiceBootstrap::onServiceEntryGone);
        monitor_->serviceRegistryStatusChanged -=
            Poco::delegate(this, &QEVZunoServiceBootstrap::onServiceRegistryStatusChanged);
    }
    if (registration_) {
        registration_->unregisterServices();
    }
    // The data thread stops only after the servers that feed it are down.
    dataThread_.stop();
    // Withdraws the trigger that createSubscriptionInterface published.
    ApplicationServices::withdrawAll<SubscrTriggerTQService>();
    monitor_.reset();
    registration_.reset();
    return true;
}

}  // namespace qevservicezuno
