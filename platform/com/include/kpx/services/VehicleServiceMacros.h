#pragma once

// Helpers for expanding VehicleServices.def.
//
// Selecting one service: a per-service header defines VEHICLE_SELECT_<Svc> as
// VEHICLE_SELECT_PROBE before it includes a pattern, and the pattern wraps every expansion of a
// row in VEHICLE_WHEN(Svc)(...), which keeps the tokens for the selected service and drops them
// for all others. So a unit that needs one service expands only that service's rows.
//
// Value types: VEHICLE_TYPE_<type> is the C++ type of a member's value type token.

#include <cstdint>
#include <string>

#define VEHICLE_SELECT_PROBE ~, 1
#define VEHICLE_SELECT_SECOND_(a, b, ...) b
#define VEHICLE_SELECT_TEST_(...) VEHICLE_SELECT_SECOND_(__VA_ARGS__, 0, ~)
#define VEHICLE_SELECT_CAT_(a, b) a##b
#define VEHICLE_SELECT_XCAT_(a, b) VEHICLE_SELECT_CAT_(a, b)

/// 1 when VEHICLE_SELECT_<Svc> is defined as VEHICLE_SELECT_PROBE, else 0.
#define VEHICLE_SELECTED(Svc) VEHICLE_SELECT_TEST_(VEHICLE_SELECT_CAT_(VEHICLE_SELECT_, Svc))
/// VEHICLE_WHEN(Svc)(tokens): the tokens when Svc is selected, nothing otherwise.
#define VEHICLE_WHEN(Svc) VEHICLE_SELECT_XCAT_(VEHICLE_WHEN_, VEHICLE_SELECTED(Svc))
#define VEHICLE_WHEN_0(...)
#define VEHICLE_WHEN_1(...) __VA_ARGS__

#define VEHICLE_TYPE_U8 std::uint8_t
#define VEHICLE_TYPE_U32 std::uint32_t
#define VEHICLE_TYPE_I32 std::int32_t
#define VEHICLE_TYPE_U64 std::uint64_t
#define VEHICLE_TYPE_F32 float
#define VEHICLE_TYPE_BOOL bool
#define VEHICLE_TYPE_STRING std::string
