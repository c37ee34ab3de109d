#pragma once

#include <tq/util/ResourceMeasurement.h>

#include <ThreadSafety/Mutex.h>

#include <string>
#include <vector>

namespace tq::util {

/// Records the memory use of the process at chosen moments (at most 1024 measurements) and
/// prints them. One instance per process; every operation takes its mutex, so any thread may
/// measure.
class ResourceMeasurementUtil final {
public:
    static ResourceMeasurementUtil& getSingleton();

    /// Reads the process's virtual size, resident size and resident peak and stores them with
    /// the reason; false (nothing stored) when 1024 are stored or a figure cannot be read.
    bool triggerMeasurement(std::string reason, std::string detail, unsigned int detailNumber);
    /// One line per measurement in the order taken, or "No ResourceMeasurements available!".
    std::vector<std::string> convertAllMeasurementsToStrings() const;
    /// Removes every measurement and gives back the storage.
    void resetMeasurements();

private:
    ResourceMeasurementUtil() = default;

    mutable qev::Mutex mutex_;
    std::vector<ResourceMeasurement> measurements_ QEV_GUARDED_BY(mutex_);
};

}  // namespace tq::util
