#pragma once

#include "ConditionCheckerModule/clients/CatchLines.h"

#include <ara/com/types.h>
#include <tq/ServiceClient.h>
#include <tq/TransactionId.h>

#include <ThreadSafety/Mutex.h>

#include <memory>
#include <optional>

namespace qev::clients {

/// The part of a vehicle-service client that binds its base (Rows::Base, as ServiceClientACC) to
/// the service's proxy (Rows::Proxy): the life cycle, the search for any instance of the service,
/// the proxy built from a reported handle, and the initial and general availability time-outs.
/// How the fields reach the proxy (subscription, or polling) is the business of the layer above
/// (Derived reaches it through `connectFields`, `disconnectFields` and `proxyDroppedLocked`).
///
/// Rows: Base, Proxy, Fields (a FieldList), kHandlesChanged, kHandlesGone and kSourceFile, the
/// path of the client's source file that its caught-exception lines print.
///
/// Threads: the condition checker's thread runs the life cycle; the platform's find-service
/// thread runs `foundService`; a timer-pool worker runs `customTimeout`. The proxy mutex guards
/// the proxy and the handle it was built from, and makes "is there a proxy", the resulting
/// availability report and the data it drops one step: a time-out is never reported after the
/// service came back. It is taken before any data mutex of the base; `shutdown` takes it too,
/// to drop the proxy and the callbacks that a late reception or expiry would use. The life-cycle
/// operations rely on being called from one thread.
template <class Derived, class Rows>
class ServiceBinding : public Rows::Base {
public:
    using Proxy = typename Rows::Proxy;
    using Handle = typename Proxy::HandleType;
    using Handles = ara::com::ServiceHandleContainer<Handle>;

    ~ServiceBinding() override;

    bool initialize() override;
    bool reinitialize() override;
    bool start() override;
    bool stop() override;
    bool shutdown() override;

    /// Starts the initial time-out and a search for any instance; replaces an earlier search's
    /// handle. Throws when the time-out cannot start (no timer manager) or the search fails.
    virtual void startFindService();
    /// Stops the time-out and the search; no `foundService` runs once it returned.
    virtual void stopFindService();
    /// The search's handler: builds the proxy from the first handle when there is none (and
    /// reports the service available), drops it when no handle is left (and starts the general
    /// time-out), rebuilds it when its own handle is no longer listed; then connects the fields.
    virtual void foundService(const Handles& handles) QEV_EXCLUDES(proxyMutex_);

protected:
    /// A time-out that finds no proxy drops the stored records, files NO_INFORMATION for every
    /// field and reports the time-out, all under the proxy mutex; it returns false, as the
    /// report is made.
    bool customTimeout(tq::ServiceTimeout kind) override QEV_EXCLUDES(proxyMutex_);

    /// Runs `work`; logs what it throws in one error line with the given line numbers.
    template <class Work>
    void guarded(const CatchLines& lines, Work&& work);

    std::unique_ptr<ara::com::FindServiceHandle> findServiceHandle_;
    qev::Mutex proxyMutex_;
    std::unique_ptr<Proxy> proxy_ QEV_GUARDED_BY(proxyMutex_);
    /// The handle the proxy was built from; set while there is a proxy.
    std::optional<Handle> proxyHandle_ QEV_GUARDED_BY(proxyMutex_);

private:
    Derived& derived() { return static_cast<Derived&>(*this); }
    void logCaught(const char* kind, const char* what, unsigned line);
    /// With the proxy mutex held: destroys the proxy and tells the layer above.
    void dropProxyLocked() QEV_REQUIRES(proxyMutex_);
    /// Reports the availability under the proxy mutex, so that it cannot cross a report of the
    /// other kind: the listener only posts to the condition checker's queue, whose thread
    /// takes the proxy mutex only in the life cycle, which waits for nothing of the listener.
    QEV_CALLS_OUT_UNDER_LOCK void fireTimeoutLocked(tq::ServiceTimeout kind) QEV_REQUIRES(proxyMutex_) {
        this->fireTimeout(kind);
    }
};

}  // namespace qev::clients
