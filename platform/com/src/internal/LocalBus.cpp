/*
 * Simulates the communication bus within one process: a per-service table of offered instances
 * with one FieldChannel per field of each instance, plus the FindService searches running against
 * it. Offers and withdrawals update the table, set each field channel's offered state and post
 * changed instance lists to matching searches on the discovery executor. Field notifications run
 * on a separate event executor. Both executors either run their own threads or are driven by pump
 * in manual mode, and a process-wide bus is used unless another one is installed.
 */
#include <ara/com/internal/LocalBus.h>

#include <ara/com/internal/ServiceInterface.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <utility>

namespace ara::com::internal {
namespace {

// Shared by all buses, so search ids are unique within the process; the first is 1.
std::atomic<std::uint64_t> g_nextSearchId{1};

qev::Mutex& installedMutex() {
    static qev::Mutex mutex;
    return mutex;
}

std::shared_ptr<LocalBus>& installedBus() {
    static std::shared_ptr<LocalBus> bus;
    return bus;
}

// Both executors of a bus get the same mode.
PlatformExecutor::Mode executorMode(LocalBus::Threading threading) {
    return threading == LocalBus::Threading::kManualPump ? PlatformExecutor::Mode::kManualPump
                                                         : PlatformExecutor::Mode::kOwnThread;
}

// Throws for a name without a ServiceInterface entry, so every table entry names a known service.
const ServiceInterface& knownInterface(const std::string& service) {
    const auto* found = findServiceInterface(service);
    if (found == nullptr) {
        throw std::invalid_argument("unknown service " + service);
    }
    return *found;
}

}  // namespace

std::shared_ptr<LocalBus> LocalBus::create(Threading threading) { return std::make_shared<LocalBus>(threading); }

// An installed bus takes precedence. The fallback bus is created on first need with platform
// threads and is never destroyed.
std::shared_ptr<LocalBus> LocalBus::current() {
    {
        qev::MutexLock lock(installedMutex());
        if (installedBus()) {
            return installedBus();
        }
    }
    // Lives until the process ends: proxies and handlers may be torn down in any order at exit.
    static auto* const processBus = new std::shared_ptr<LocalBus>(create(Threading::kPlatformThreads));
    return *processBus;
}

std::shared_ptr<LocalBus> LocalBus::install(std::shared_ptr<LocalBus> bus) {
    qev::MutexLock lock(installedMutex());
    // Returns the previously installed bus so the caller can restore it; installing null makes
    // current() fall back to the process bus.
    return std::exchange(installedBus(), std::move(bus));
}

LocalBus::LocalBus(Threading threading)
    : discovery_(std::make_shared<PlatformExecutor>(executorMode(threading))),
      events_(std::make_shared<PlatformExecutor>(executorMode(threading))) {}

LocalBus::~LocalBus() { shutdown(); }

FindServiceHandle LocalBus::startFindService(const std::string& service, const InstanceIdentifier& instance,
                                             FindServiceSearch::Handler handler) {
    // Called only for its check, so an unknown service throws before a search id is used.
    knownInterface(service);
    auto search = std::make_shared<FindServiceSearch>(g_nextSearchId++, service, instance, std::move(handler));
    qev::MutexLock lock(mutex_);
    // The initial list is recorded as announced, so announceLocked posts only on change. It is
    // posted even when empty, so the handler gets a first call while nothing is offered.
    auto initial = matching(*search, serviceLocked(service));
    searches_.emplace(search->id(), Search{search, initial});
    postDelivery(search, std::move(initial));
    // The handle is given a weak reference to the bus.
    return FindServiceHandle(search->id(), weak_from_this());
}

void LocalBus::stopFindService(std::uint64_t searchId) {
    std::shared_ptr<FindServiceSearch> search;
    {
        qev::MutexLock lock(mutex_);
        auto found = searches_.find(searchId);
        if (found == searches_.end()) {
            return;
        }
        // The search is stopped with mutex_ released, so a handler that calls into the bus while
        // stop waits for it can still take the lock.
        search = found->second.search;
    }
    // The search stays registered until its handler is done, so that a second stop of it
    // waits as well.
    search->stop([this](bool waiting) {
        {
            qev::MutexLock lock(stopsMutex_);
            // The counter lets waitForStopsWaitingForHandler see how many stops are blocked on a
            // running handler.
            waiting ? ++stopsWaiting_ : --stopsWaiting_;
        }
        stopsChanged_.notify_all();
    });
    qev::MutexLock lock(mutex_);
    searches_.erase(searchId);
}

// True once exactly count stops are waiting; false if the deadline passes first.
bool LocalBus::waitForStopsWaitingForHandler(std::size_t count, std::chrono::milliseconds deadline) {
    qev::MutexLock lock(stopsMutex_);
    return lock.waitFor(stopsChanged_, deadline, [&]() QEV_REQUIRES(stopsMutex_) { return stopsWaiting_ == count; });
}

void LocalBus::offer(const std::string& service, const InstanceIdentifier& instance) {
    qev::MutexLock lock(mutex_);
    auto& entry = serviceLocked(service);
    auto& state = instanceLocked(service, entry, instance);
    // A repeated offer does nothing, so an instance appears in offered once.
    if (state.offered) {
        return;
    }
    state.offered = true;
    entry.offered.push_back(instance);
    // Field channels promote their pending subscriptions before the new instance list is
    // announced.
    for (auto& [name, channel] : state.fields) {
        channel->setOffered(true);
    }
    announceLocked(service, entry);
}

void LocalBus::withdraw(const std::string& service, const InstanceIdentifier& instance) {
    qev::MutexLock lock(mutex_);
    auto& entry = serviceLocked(service);
    auto& state = instanceLocked(service, entry, instance);
    if (!state.offered) {
        return;
    }
    state.offered = false;
    // Subscribed bindings drop to pending, and then the searches receive the list without this
    // instance.
    entry.offered.erase(std::remove(entry.offered.begin(), entry.offered.end(), instance), entry.offered.end());
    for (auto& [name, channel] : state.fields) {
        channel->setOffered(false);
    }
    announceLocked(service, entry);
}

// An unknown name throws. A known service never used yields an empty list without creating an
// entry.
std::vector<InstanceIdentifier> LocalBus::offeredInstances(const std::string& service) const {
    knownInterface(service);
    qev::MutexLock lock(mutex_);
    const auto found = services_.find(service);
    return found == services_.end() ? std::vector<InstanceIdentifier>{} : found->second.offered;
}

// Every attempt is counted, then the injected fault, if any, is thrown, so failed constructions
// are counted as well.
void LocalBus::constructProxy(const std::string& service) {
    qev::MutexLock lock(mutex_);
    auto& entry = serviceLocked(service);
    ++entry.proxyConstructions;
    if (entry.proxyFault) {
        std::rethrow_exception(entry.proxyFault);
    }
}

void LocalBus::failProxyConstruction(const std::string& service, std::exception_ptr error) {
    qev::MutexLock lock(mutex_);
    serviceLocked(service).proxyFault = std::move(error);
}

std::size_t LocalBus::proxyConstructions(const std::string& service) const {
    qev::MutexLock lock(mutex_);
    const auto found = services_.find(service);
    return found == services_.end() ? 0 : found->second.proxyConstructions;
}

// Creates the service and instance entries on first use, so channels exist before any offer; an
// unknown field name throws.
std::shared_ptr<FieldChannel> LocalBus::field(const std::string& service, const InstanceIdentifier& instance,
                                              const std::string& fieldName) {
    qev::MutexLock lock(mutex_);
    auto& entry = serviceLocked(service);
    auto& state = instanceLocked(service, entry, instance);
    const auto found = state.fields.find(fieldName);
    if (found == state.fields.end()) {
        throw std::invalid_argument("unknown field " + service + "/" + fieldName);
    }
    return found->second;
}

// Runs both executors in turns until a round runs nothing, so tasks queued by other tasks also
// run; returns the total. With platform threads runPending returns 0, so this returns 0 at once.
std::size_t LocalBus::pump() {
    std::size_t total = 0;
    for (;;) {
        const auto ran = discovery_->runPending() + events_->runPending();
        if (ran == 0) {
            return total;
        }
        total += ran;
    }
}

bool LocalBus::waitIdle(std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    // Work on one thread may queue work on the other, so both must be seen idle together.
    while (!(discovery_->idle() && events_->idle())) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        // Each wait gets the time left overall. On timeout the result still reports whether both
        // happen to be idle.
        if (left.count() <= 0 || !discovery_->waitIdle(left) || !events_->waitIdle(left)) {
            return discovery_->idle() && events_->idle();
        }
    }
    return true;
}

// Queued tasks are dropped and, with own threads, the workers are joined.
void LocalBus::shutdown() {
    discovery_->shutdown();
    events_->shutdown();
}

std::size_t LocalBus::escapedExceptions() const {
    return discovery_->escapedExceptions() + events_->escapedExceptions();
}

// operator[] creates an empty entry for a known service on first use.
LocalBus::Service& LocalBus::serviceLocked(const std::string& service) {
    knownInterface(service);
    return services_[service];
}

LocalBus::Instance& LocalBus::instanceLocked(const std::string& service, Service& entry,
                                             const InstanceIdentifier& instance) {
    auto found = entry.instances.find(instance);
    if (found != entry.instances.end()) {
        return found->second;
    }
    Instance created;
    // A new instance gets one channel per field of the service's interface, all sharing this bus's
    // event executor.
    for (const auto& field : knownInterface(service).fields) {
        created.fields.emplace(field.name,
                               std::make_shared<FieldChannel>(service, instance, field.name, field.sampleType, events_));
    }
    return entry.instances.emplace(instance, std::move(created)).first->second;
}

void LocalBus::announceLocked(const std::string& service, const Service& entry) {
    for (auto& [id, search] : searches_) {
        if (search.search->service() != service) {
            continue;
        }
        auto list = matching(*search.search, entry);
        if (list != search.announced) {
            search.announced = list;
            postDelivery(search.search, std::move(list));
        }
    }
}

void LocalBus::postDelivery(const std::shared_ptr<FindServiceSearch>& search,
                            std::vector<InstanceIdentifier> instances) {
    // The task holds the bus weakly: queued work must not keep a bus alive that its owner let go.
    discovery_->post([search, weakBus = weak_from_this(), instances = std::move(instances)] {
        if (auto bus = weakBus.lock()) {
            search->deliver(bus, instances);
        }
    });
}

// Keeps the order of offering; a "*" search gets every offered instance.
std::vector<InstanceIdentifier> LocalBus::matching(const FindServiceSearch& search, const Service& entry) {
    std::vector<InstanceIdentifier> found;
    for (const auto& instance : entry.offered) {
        if (search.matches(instance)) {
            found.push_back(instance);
        }
    }
    return found;
}

}  // namespace ara::com::internal
