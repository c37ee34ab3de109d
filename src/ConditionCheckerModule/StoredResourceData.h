#pragma once

#include "ConditionCheckerModule/ResourceRecord.h"

#include <ConditionCheckerModule/records/VehicleRecords.h>

#include <vector>

namespace qev {

/// The latest content of each resource, as the switch-on/off checker keeps it: one vector of
/// the field's records per field row of the vehicle service table, named <svc>_<field>.
///
/// Threads: none of its own; its owner's.
struct StoredResourceData {
#define VEHICLE_FIELD(Svc, svc, SVC, field, Field, FIELD, METHOD, methodId, resource) \
    std::vector<Svc##_##Field> svc##_##field;
#include <kpx/services/VehicleServices.def>

    /// The vector of resource R.
    template <ConditionCheckerServiceResource R>
    std::vector<ResourceRecordT<R>>& of();
    template <ConditionCheckerServiceResource R>
    const std::vector<ResourceRecordT<R>>& of() const;

    /// Empties every vector.
    void clear();
};

#define VEHICLE_FIELD(Svc, svc, SVC, field, Field, FIELD, METHOD, methodId, resource)                      \
    template <>                                                                                           \
    inline std::vector<Svc##_##Field>& StoredResourceData::of<ConditionCheckerServiceResource::SVC##_##FIELD>() { \
        return svc##_##field;                                                                             \
    }                                                                                                     \
    template <>                                                                                           \
    inline const std::vector<Svc##_##Field>&                                                              \
    StoredResourceData::of<ConditionCheckerServiceResource::SVC##_##FIELD>() const {                      \
        return svc##_##field;                                                                             \
    }
#include <kpx/services/VehicleServices.def>

}  // namespace qev
