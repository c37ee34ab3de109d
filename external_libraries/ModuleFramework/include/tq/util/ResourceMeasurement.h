#pragma once

#include <cstdint>
#include <string>

namespace tq::util {

/// The memory figures of the process at one moment, with the caller's reason. The figures
/// keep the unit of the process status (for example "123456 kB").
struct ResourceMeasurement {
    std::string reason;
    std::string detail;
    std::uint32_t detailNumber = 0;
    std::string ramVirtual;
    std::string ramPhysical;
    std::string ramPhysicalPeak;
};

}  // namespace tq::util
