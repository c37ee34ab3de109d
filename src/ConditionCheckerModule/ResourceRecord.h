#pragma once

// The pairing of each resource with the record type of its field (resource SVC_FIELD travels
// with records qev::Svc_Field), in both directions, and a dispatch from a resource value to its
// record type. Expanded from the field rows of kpx/services/VehicleServices.def; the records
// themselves are in ConditionCheckerModule/records/VehicleRecords.h.

#include "ConditionCheckerModule/ConditionCheckerServiceResource.h"

namespace qev {

#define VEHICLE_FIELD(Svc, svc, SVC, field, Field, FIELD, METHOD, methodId, resource) struct Svc##_##Field;
#include <kpx/services/VehicleServices.def>

/// `type`: the record type of resource R.
template <ConditionCheckerServiceResource R>
struct ResourceRecord;
/// `value`: the resource whose records are of type T.
template <typename T>
struct RecordResource;

#define VEHICLE_FIELD(Svc, svc, SVC, field, Field, FIELD, METHOD, methodId, resource)        \
    template <>                                                                             \
    struct ResourceRecord<ConditionCheckerServiceResource::SVC##_##FIELD> {                 \
        using type = Svc##_##Field;                                                         \
    };                                                                                      \
    template <>                                                                             \
    struct RecordResource<Svc##_##Field> {                                                  \
        static constexpr ConditionCheckerServiceResource value =                            \
            ConditionCheckerServiceResource::SVC##_##FIELD;                                 \
    };
#include <kpx/services/VehicleServices.def>

template <ConditionCheckerServiceResource R>
using ResourceRecordT = typename ResourceRecord<R>::type;

/// A resource known at compile time, with its record type.
template <ConditionCheckerServiceResource R>
struct ResourceTag {
    static constexpr ConditionCheckerServiceResource resource = R;
    using Record = ResourceRecordT<R>;
};

/// Calls `visitor(ResourceTag<R>{})` with the resource R of the value; false, without a call,
/// for a value that names no resource.
template <typename Visitor>
bool visitResource(ConditionCheckerServiceResource resource, Visitor&& visitor) {
    switch (resource) {
#define VEHICLE_FIELD(Svc, svc, SVC, field, Field, FIELD, METHOD, methodId, resource) \
    case ConditionCheckerServiceResource::SVC##_##FIELD:                             \
        visitor(ResourceTag<ConditionCheckerServiceResource::SVC##_##FIELD>{});      \
        return true;
#include <kpx/services/VehicleServices.def>
    }
    return false;
}

}  // namespace qev
