#pragma once

#include <tq/ServiceServer.h>

#include <ThreadSafety/Mutex.h>

#include <atomic>
#include <cstdint>

namespace qev::diag {

/// A diagnostic data identifier that reports one of the diagnosis module's sets (Set) under
/// the identifier ID. The module hands it a copy of the set after each change and tells it
/// whether the software component is coded; the platform reads it on its own threads.
///
/// Threads: `setServiceStatus` and `setCodingAssembly` on the module's thread, reads on the
/// platform's threads. mutex_ guards the copy; the coded flag is atomic.
template <class Set, std::uint16_t ID>
class MeasurementService : public tq::ServiceServer {
public:
    std::uint16_t getServiceId() const override { return ID; }

    void setServiceStatus(const Set& set) {
        qev::MutexLock lock(mutex_);
        copy_ = set;
    }
    /// Not coded: the identifier answers an empty content from the next read on.
    void setCodingAssembly(bool coded) { coded_ = coded; }

protected:
    mutable qev::Mutex mutex_;
    Set copy_ QEV_GUARDED_BY(mutex_);
    std::atomic<bool> coded_{true};
};

}  // namespace qev::diag
