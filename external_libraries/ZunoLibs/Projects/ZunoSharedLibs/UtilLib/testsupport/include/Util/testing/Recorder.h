#pragma once

// The recorder of the web-interface libraries' tests (lines of the logging facade:
// Logging/testing/RecordingChannel.h): the one of ThreadSafety/testing/Recorder.h, with a
// generous default deadline, as the web tests run beside servers and clients of their own.

#include "ThreadSafety/testing/Recorder.h"

namespace Zuno {
namespace testing {

template <typename T>
using Recorder = qev::testing::Recorder<T, 20000>;

}  // namespace testing
}  // namespace Zuno
