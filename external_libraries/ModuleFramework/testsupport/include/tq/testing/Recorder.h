#pragma once

// The recorder of the tests of code on tq: the one of ThreadSafety/testing/Recorder.h, waiting
// 10 s by default.

#include <ThreadSafety/testing/Recorder.h>

namespace tq::testing {

template <typename T>
using Recorder = qev::testing::Recorder<T>;

}  // namespace tq::testing
