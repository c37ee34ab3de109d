#pragma once

// Stand-in of the generated skeletons of the diagnostic data identifiers 0x1183, 0x1184 and
// 0x1185. Each answers Read with a count byte and the record bytes, and Cancel.

#include <ara/core/future.h>
#include <ara/diag/internal/SkeletonBase.h>
#include <ara/diag/types.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kpx::services::diag {

/// The answer of Read of every data identifier here.
struct DataIdentifierReadOutput {
    std::array<std::uint8_t, 1> count{};
    std::vector<std::uint8_t> records;
};

/// What the diagnostic manager calls on a data identifier while it is offered.
class DataIdentifierSkeletonBase : public ara::diag::internal::SkeletonBase {
public:
    using SkeletonBase::SkeletonBase;

    virtual ara::core::Future<void> Cancel(const ara::diag::MetaInfoType& meta) = 0;
    virtual ara::core::Future<DataIdentifierReadOutput> Read(const ara::diag::MetaInfoType& meta) = 0;
};

template <class Interface>
class DataIdentifierSkeleton : public DataIdentifierSkeletonBase {
public:
    DataIdentifierSkeleton(std::string instance, ara::diag::MethodCallProcessingMode mode)
        : DataIdentifierSkeletonBase(Interface::kServiceName, std::move(instance), mode) {}
};

/// The method Read of a data identifier interface.
struct DataIdentifierRead {
    using Output = DataIdentifierReadOutput;
};

namespace d_1183 {
struct DataIdentifier_QEVSomeipDataBusServiceNotAvailable {
    static constexpr const char* kServiceName = "DataIdentifier_QEVSomeipDataBusServiceNotAvailable";
    using Read = DataIdentifierRead;
};
namespace skeleton {
using DataIdentifier_QEVSomeipDataBusServiceNotAvailableSkeleton =
    DataIdentifierSkeleton<DataIdentifier_QEVSomeipDataBusServiceNotAvailable>;
}
}  // namespace d_1183

namespace d_1184 {
struct DataIdentifier_QEVSomeipDataBusServiceErrorValueReceived {
    static constexpr const char* kServiceName = "DataIdentifier_QEVSomeipDataBusServiceErrorValueReceived";
    using Read = DataIdentifierRead;
};
namespace skeleton {
using DataIdentifier_QEVSomeipDataBusServiceErrorValueReceivedSkeleton =
    DataIdentifierSkeleton<DataIdentifier_QEVSomeipDataBusServiceErrorValueReceived>;
}
}  // namespace d_1184

namespace d_1185 {
struct DataIdentifier_QEVSomeipDataBusServiceImplausible {
    static constexpr const char* kServiceName = "DataIdentifier_QEVSomeipDataBusServiceImplausible";
    using Read = DataIdentifierRead;
};
namespace skeleton {
using DataIdentifier_QEVSomeipDataBusServiceImplausibleSkeleton =
    DataIdentifierSkeleton<DataIdentifier_QEVSomeipDataBusServiceImplausible>;
}
}  // namespace d_1185

}  // namespace kpx::services::diag
