#pragma once

#include <tq/testing/Recorder.h>

#include <string>
#include <vector>

namespace qev::testing {

/// The calls that test doubles received, one line each, in the order they arrived. Doubles
/// that share one trace show the order across all of them. Thread-safe (tq::testing::Recorder).
class CallTrace : public tq::testing::Recorder<std::string> {
public:
    std::vector<std::string> lines() const { return items(); }
};

}  // namespace qev::testing
