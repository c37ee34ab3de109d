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

// The data identifiers: namespace, identifier, interface name.
#define KPX_DIAG_DATA_IDENTIFIERS(X)                                                   \
    X(d_1183, 0x1183, DataIdentifier_QEVSomeipDataBusServiceNotAvailable)             \
    X(d_1184, 0x1184, DataIdentifier_QEVSomeipDataBusServiceErrorValueReceived)       \
    X(d_1185, 0x1185, DataIdentifier_QEVSomeipDataBusServiceImplausible)

// One data identifier: its interface (namespace d_<id>) and its skeleton (d_<id>::skeleton).
#define KPX_DIAG_DATA_IDENTIFIER(NS, ID, NAME)                      \
    namespace NS {                                                  \
    struct NAME {                                                   \
        static constexpr const char* kServiceName = #NAME;          \
        static constexpr std::uint16_t kDataIdentifier = ID;        \
        using Read = DataIdentifierRead;                            \
    };                                                              \
    namespace skeleton {                                            \
    using NAME##Skeleton = DataIdentifierSkeleton<NAME>;            \
    }                                                               \
    }

KPX_DIAG_DATA_IDENTIFIERS(KPX_DIAG_DATA_IDENTIFIER)

#undef KPX_DIAG_DATA_IDENTIFIER

}  // namespace kpx::services::diag
