#pragma once

#include <tq/testing/Printed.h>

#include <string>

namespace qev::testing {

/// The text a value writes into a log line.
using tq::testing::printed;

/// A notification id as the trace lines write it: "0xa000".
inline std::string hexId(unsigned int id) { return tq::testing::hexId(id); }

}  // namespace qev::testing
