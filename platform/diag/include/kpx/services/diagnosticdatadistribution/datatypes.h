#pragma once

// Stand-in of the generated data types of the DiagnosticDataDistribution service, in the parts
// a consumer reads.

#include <cstdint>
#include <optional>
#include <vector>

namespace kpx::services::diagnosticdatadistribution::datatypes {

/// The kind of diagnostic data a hash is about; other values than those named may come.
enum class DT_dataKind : std::uint32_t { ADAPTATION = 0 };

struct DT_dataValuesHash_struct {
    std::optional<DT_dataKind> dataKind;
    std::optional<std::uint32_t> dataVersion;
    std::optional<std::uint64_t> hashValue;
};

using DT_dataValuesHash = std::vector<DT_dataValuesHash_struct>;

using DT_ListOfIds = std::vector<std::uint64_t>;

struct DT_DiagnosticValuesResultType {
    std::uint32_t info1 = 0;
    std::uint32_t info2 = 0;
    std::uint64_t info3 = 0;
    std::uint32_t info4 = 0;
    std::vector<std::uint8_t> dataValues;
};

}  // namespace kpx::services::diagnosticdatadistribution::datatypes
