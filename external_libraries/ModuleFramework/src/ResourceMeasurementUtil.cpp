/*
 * Takes memory snapshots from /proc/self/status into one process-wide list guarded by mutex_. A
 * snapshot is stored only when its VmSize, VmRSS and VmHWM lines are all found. The list can be
 * printed one line per snapshot, or emptied.
 */
#include <tq/util/ResourceMeasurementUtil.h>

#include <fstream>

namespace tq::util {
namespace {

constexpr std::size_t kMaxMeasurements = 1024;

// The value of a status line: from its first decimal digit to its end (empty without a digit).
std::string valueOf(const std::string& line) {
    // Example: "VmRSS:    123456 kB" gives "123456 kB", keeping the unit.
    const auto digit = line.find_first_of("0123456789");
    return digit == std::string::npos ? std::string() : line.substr(digit);
}

// rfind with position 0 can only match at the start, so this is a prefix test.
bool startsWith(const std::string& line, const char* key) { return line.rfind(key, 0) == 0; }

}  // namespace

ResourceMeasurementUtil& ResourceMeasurementUtil::getSingleton() {
    // A function-local static, constructed on first use; since C++11 that construction is
    // thread-safe.
    static ResourceMeasurementUtil instance;
    return instance;
}

bool ResourceMeasurementUtil::triggerMeasurement(std::string reason, std::string detail, unsigned int detailNumber) {
    qev::MutexLock lock(mutex_);
    // The cap is checked before the file is opened, so a full list costs no file read.
    if (measurements_.size() >= kMaxMeasurements) {
        return false;
    }
    std::ifstream status("/proc/self/status");
    if (!status.is_open()) {
        return false;
    }
    ResourceMeasurement measurement;
    bool haveVirtual = false, havePhysical = false, havePeak = false;
    std::string line;
    while (std::getline(status, line)) {
        if (!haveVirtual && startsWith(line, "VmSize:")) {
            measurement.ramVirtual = valueOf(line);
            haveVirtual = true;
        } else if (!havePhysical && startsWith(line, "VmRSS:")) {
            measurement.ramPhysical = valueOf(line);
            havePhysical = true;
        } else if (!havePeak && startsWith(line, "VmHWM:")) {
            measurement.ramPhysicalPeak = valueOf(line);
            havePeak = true;
        }
        // Reading stops as soon as all three figures are known; the arguments are moved only on
        // success.
        if (haveVirtual && havePhysical && havePeak) {
            measurement.reason = std::move(reason);
            measurement.detail = std::move(detail);
            measurement.detailNumber = detailNumber;
            measurements_.push_back(std::move(measurement));
            return true;
        }
    }
    // The file ended before all three figures were found, so nothing is stored.
    return false;
}

std::vector<std::string> ResourceMeasurementUtil::convertAllMeasurementsToStrings() const {
    qev::MutexLock lock(mutex_);
    if (measurements_.empty()) {
        return {"No ResourceMeasurements available!"};
    }
    std::vector<std::string> lines;
    lines.reserve(measurements_.size());
    for (const auto& m : measurements_) {
        lines.push_back("ResourceMeasurement(reason=" + m.reason + " " + m.detail + " (" +
                        std::to_string(m.detailNumber) + ") : RAM-Virtual=" + m.ramVirtual +
                        " RAM-Physical=" + m.ramPhysical + " RAM-Physical-Peak=" + m.ramPhysicalPeak + ")");
    }
    return lines;
}

void ResourceMeasurementUtil::resetMeasurements() {
    qev::MutexLock lock(mutex_);
    // Swapping with an empty vector frees the capacity, which clear() would keep.
    std::vector<ResourceMeasurement>().swap(measurements_);
}

}  // namespace tq::util
