#pragma once

#include "ConditionCheckerModule/clients/ClientState.h"
#include "ConditionCheckerModule/clients/ServiceBinding.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

namespace qev::clients {

template <class Derived, class Rows>
ServiceBinding<Derived, Rows>::~ServiceBinding() {
    // The time-out hook uses this part's members: no expiry may run once they start to go.
    this->supervisionTimer_.detach();
}

template <class Derived, class Rows>
bool ServiceBinding<Derived, Rows>::initialize() {
    if (this->getStatus() != NOT_INITIALIZED) {
        return false;
    }
    this->resetDataStates(tq::ServiceImplausibleStatus::INITIAL_NO_INFORMATION,
                          tq::ServiceErrorStatus::INITIAL_NO_INFORMATION);
    this->status_ = INITIALIZED;
    return true;
}

template <class Derived, class Rows>
bool ServiceBinding<Derived, Rows>::start() {
    const auto status = this->getStatus();
    if (status != INITIALIZED && status != STOPPED) {
        return false;
    }
    this->startFindService();
    this->status_ = RUNNING;
    return true;
}

template <class Derived, class Rows>
bool ServiceBinding<Derived, Rows>::stop() {
    if (this->getStatus() != RUNNING) {
        return false;
    }
    this->stopTimeoutTimer();
    derived().disconnectFields();
    this->stopFindService();
    this->status_ = STOPPED;
    return true;
}

template <class Derived, class Rows>
bool ServiceBinding<Derived, Rows>::reinitialize() {
    if (this->getStatus() != STOPPED) {
        return false;
    }
    this->resetDataValues();
    this->resetDataStates(tq::ServiceImplausibleStatus::INITIAL_NO_INFORMATION,
                          tq::ServiceErrorStatus::INITIAL_NO_INFORMATION);
    this->timeoutStatus_ = tq::ServiceTimeout::NO_INFORMATION;
    this->status_ = INITIALIZED;
    return true;
}

template <class Derived, class Rows>
bool ServiceBinding<Derived, Rows>::shutdown() {
    const auto status = this->getStatus();
    if (status != INITIALIZED && status != STOPPED) {
        return false;
    }
    {
        // A reception or time-out that the platform or the timer pool still runs finds either
        // the old proxy and callbacks intact or neither.
        qev::MutexLock lock(proxyMutex_);
        dropProxyLocked();
        this->timeoutCallback_ = nullptr;
        this->implausibleCallback_ = nullptr;
        this->errorCallback_ = nullptr;
        this->clearConsumerCallbacks();
    }
    this->status_ = NOT_INITIALIZED;
    return true;
}

template <class Derived, class Rows>
void ServiceBinding<Derived, Rows>::startFindService() {
    this->startInitialTimeoutTimer();
    auto handle = Proxy::StartFindService([this](Handles handles) { this->foundService(handles); },
                                          ara::com::InstanceIdentifier("*"));
    findServiceHandle_ = std::make_unique<ara::com::FindServiceHandle>(std::move(handle));
}

template <class Derived, class Rows>
void ServiceBinding<Derived, Rows>::stopFindService() {
    this->stopTimeoutTimer();
    if (findServiceHandle_) {
        Proxy::StopFindService(*findServiceHandle_);
    }
}

template <class Derived, class Rows>
void ServiceBinding<Derived, Rows>::foundService(const Handles& handles) {
    bool connect = false;
    {
        qev::MutexLock lock(proxyMutex_);
        TQ_LOG_VERBOSE(*this) << Rows::kHandlesChanged << handles.size();
        if (!proxy_ && !handles.empty()) {
            // Only a proxy that could be built makes the service available; when building
            // throws, the supervision goes on and its time-out follows.
            auto proxy = std::make_unique<Proxy>(handles.front());
            this->stopTimeoutTimer();
            fireTimeoutLocked(tq::ServiceTimeout::SERVICE_AVAILABLE);
            proxy_ = std::move(proxy);
            proxyHandle_ = handles.front();
        } else if (proxy_ && handles.empty()) {
            dropProxyLocked();
            TQ_LOG_VERBOSE(*this) << Rows::kHandlesGone;
            this->startGeneralTimeoutTimer();
        } else if (proxy_ && std::find(handles.begin(), handles.end(), *proxyHandle_) == handles.end()) {
            // The instance behind the proxy went while another one is offered: follow it. The
            // service stayed available, so nothing is reported. When the new proxy cannot be
            // built, the old one is dropped as if its handle had gone alone.
            std::unique_ptr<Proxy> proxy;
            try {
                proxy = std::make_unique<Proxy>(handles.front());
            } catch (...) {
                dropProxyLocked();
                this->startGeneralTimeoutTimer();
                throw;
            }
            proxy_ = std::move(proxy);
            proxyHandle_ = handles.front();
        }
        connect = proxy_ != nullptr;
    }
    // Without the lock: the fields' own walk takes it and checks the proxy again.
    if (connect) {
        derived().connectFields();
    }
}

template <class Derived, class Rows>
bool ServiceBinding<Derived, Rows>::customTimeout(tq::ServiceTimeout kind) {
    if (kind != tq::ServiceTimeout::INITIAL_SERVICE_TIMEOUT && kind != tq::ServiceTimeout::GENERAL_SERVICE_TIMEOUT) {
        return true;
    }
    qev::MutexLock lock(proxyMutex_);
    if (proxy_) {
        return false;
    }
    this->resetDataValues();
    const tq::TransactionId noTransaction(tq::TransactionId::INVALID_ID);
    Rows::Fields::forEach([&](auto field) {
        this->updateErrorStatus(noTransaction, tq::ServiceErrorStatus::NO_INFORMATION, decltype(field)::type::kMethodId);
    });
    Rows::Fields::forEach([&](auto field) {
        this->updateImplausibleStatus(noTransaction, tq::ServiceImplausibleStatus::NO_INFORMATION,
                                      decltype(field)::type::kMethodId);
    });
    fireTimeoutLocked(kind);
    return false;
}

template <class Derived, class Rows>
template <class Work>
void ServiceBinding<Derived, Rows>::guarded(const CatchLines& lines, Work&& work) {
    try {
        work();
    } catch (const std::system_error& error) {
        logCaught("Caught system_error: ", error.what(), lines.systemError);
    } catch (const std::exception& error) {
        logCaught("Caught exception: ", error.what(), lines.exception);
    } catch (...) {
        logCaught("Caught unknown error: ", "", lines.unknown);
    }
}

template <class Derived, class Rows>
void ServiceBinding<Derived, Rows>::logCaught(const char* kind, const char* what, unsigned line) {
    TQ_LOG_ERROR(*this) << kind << what << " File:" << Rows::kSourceFile << " Line:" << line;
}

template <class Derived, class Rows>
void ServiceBinding<Derived, Rows>::dropProxyLocked() {
    auto proxy = std::move(proxy_);
    proxyHandle_.reset();
    proxy.reset();
    derived().proxyDroppedLocked();
}

}  // namespace qev::clients
