#pragma once

#include <GenericServiceBootstrap.h>
#include <Message/MessageSync.h>
#include <SRServiceMonitor.h>

#include <Poco/SharedPtr.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Zuno {
class MicroServiceInfo;
namespace Mapping {
class IServiceDataHandler;
}
namespace Net {
class HTTPServerFactory;
}
namespace Service {
class SubscriptionTrigger;
class ZunoServiceRegistryRegistration;
}  // namespace Service
}  // namespace Zuno

namespace qevservicezuno {

/// Runs the web-interface service "Veldran" for the web-interface output module. From
/// construction its data thread runs and the service locator holds its database
/// (Zuno::TQService::TQServiceJSONDataCache) and the data-handler delegate
/// (Zuno::Mapping::IServiceDataHandler). startup serves the service on [::1] (and the IPv6
/// addresses the host announces), registers it at the local service registry, registers it again
/// whenever the registry forgets it, and publishes the subscription trigger
/// (Zuno::TQService::SubscrTriggerTQService), through which WebSocket clients' subscriptions
/// follow the service's data; shutdown withdraws all of that and stops the data
/// thread. A start after a stop starts the data thread again and serves anew.
///
/// The start fails (and is rolled back) when a service of the database has no running server
/// for its port.
///
/// Threads: construction, startup, stopDataThread, shutdown and destruction on the module's
/// life-cycle threads, never at once. The monitor's two events run on its timer thread; shutdown removes both
/// handlers (waiting for one under way) before it touches registration and monitor, so the
/// entry-gone handler uses the registration alone. No lock of its own.
class QEVZunoServiceBootstrap : public Zuno::Service::GenericServiceBootstrap {
public:
    /// The data queue's fill-level marks: from DATA_QUEUE_CRITICAL waiting messages on, HTTP
    /// requests are answered 503 at once instead of waiting behind an overloaded data thread,
    /// until the queue has drained to DATA_QUEUE_LOWER. Above one client's share of the
    /// connections, so that one client alone does not turn the others away.
    static constexpr std::size_t DATA_QUEUE_CRITICAL = 100;
    static constexpr std::size_t DATA_QUEUE_LOWER = 50;

    /// handler decides client writes and outlives the bootstrap.
    explicit QEVZunoServiceBootstrap(Zuno::Mapping::IServiceDataHandler* handler);
    ~QEVZunoServiceBootstrap() override;

    /// The trigger over the data thread and the database of the locator, published there.
    /// std::invalid_argument "mandatory dependency to JSONDataCache is null" without database.
    Poco::SharedPtr<Zuno::Service::SubscriptionTrigger> createSubscriptionInterface() override;
    /// One server factory per port (a later service on a port already served is only logged),
    /// all with one request-handler factory on the data thread.
    void launchServers(const std::vector<Zuno::MicroServiceInfo>& services);

    /// The first step of a stop, before the module's thread is waited for: the data thread takes
    /// no more work, so that what is queued there is dropped (its senders released), a write
    /// comes back refused at once, and a change being handed to the subscriptions reaches no
    /// further one. shutdown does the rest; a later startup starts the data thread again.
    void stopDataThread();

    void onServiceRegistryStatusChanged(Zuno::Service::SRServiceMonitor::SRStatus& status);
    /// Registers the services again; a failure keeps the id watched, so the next period retries.
    void onServiceEntryGone(std::string& id);

protected:
    bool startupImpl() override;
    bool shutdownImpl() override;

private:
    /// The services of the database as registry records.
    std::vector<Zuno::MicroServiceInfo> serviceList();

    std::unique_ptr<Zuno::Service::ZunoServiceRegistryRegistration> registration_;
    std::unique_ptr<Zuno::Service::SRServiceMonitor> monitor_;
    Zuno::Util::MessageSync dataThread_;
    std::vector<Poco::SharedPtr<Zuno::Net::HTTPServerFactory>> servers_;
    /// The ports a running server of this start serves, each with the service it was launched for.
    std::map<std::uint16_t, std::string> servedPorts_;
};

}  // namespace qevservicezuno
