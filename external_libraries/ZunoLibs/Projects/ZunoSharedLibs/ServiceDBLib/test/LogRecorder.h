#pragma once

#include "Logging/testing/LogRecorder.h"

namespace Zuno {
namespace testing {

using Logging::testing::LogRecorder;

}  // namespace testing
}  // namespace Zuno
