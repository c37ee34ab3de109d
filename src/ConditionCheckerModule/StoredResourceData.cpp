/*
 * Empties the stored records by expanding one clear() call per field row of the vehicle service
 * table.
 */
#include "ConditionCheckerModule/StoredResourceData.h"

namespace qev {

void StoredResourceData::clear() {
#define VEHICLE_FIELD(Svc, svc, SVC, field, Field, FIELD, METHOD, methodId, resource) svc##_##field.clear();
#include <kpx/services/VehicleServices.def>
}

}  // namespace qev
