#pragma once

// Turns the JSON records of a simulation command into a field sample of the vehicle service
// interfaces: each record is a JSON object whose keys are the member names of the field's data
// type (the names of the vehicle service table), every member optional. Values: true/false for
// booleans, numbers for integers, enumerations (their number) and floats, strings for strings.
// The member conversions are expanded from the table's member rows.

#include <ara/com/internal/FieldChannel.h>

#include <string_view>
#include <typeindex>

namespace Poco::JSON {
class Array;
}

namespace ara::com::simulation {

/// A field sample ready to publish on the field's channel.
struct FieldSample {
    internal::FieldChannel::Sample sample;
    std::type_index type;
};

class RecordCodec final {
public:
    /// The sample of `service`/`field` holding one element per record, in order. Throws
    /// CommandError naming the service, field, record and member at the first record or
    /// member that does not fit: an unknown service or field, a record that is no object, an
    /// unknown member, null, or a value of the wrong kind or out of range.
    static FieldSample toSample(std::string_view service, std::string_view field, const Poco::JSON::Array& records);
};

}  // namespace ara::com::simulation
