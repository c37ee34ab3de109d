#pragma once

// The log form of one field record, as the received-data messages print their elements:
// " (type=1 isSwitchedOn=?)": every member in declaration order under its name, its value or
// "?" when absent. Declared for each record type of kpx/services/VehicleServices.def.

#include "ConditionCheckerModule/ResourceRecord.h"

#include <tq/log/LogStream.h>

namespace qev {

#define VEHICLE_FIELD(Svc, svc, SVC, field, Field, FIELD, METHOD, methodId, resource) \
    void printRecord(tq::log::LogStream& stream, const Svc##_##Field& record);
#include <kpx/services/VehicleServices.def>

}  // namespace qev
