#pragma once

#include <string>

namespace Zuno {
namespace DBData {

/// The UUID of the element the attribute and store tests refer to.
inline const std::string UUID_TEXT = "4f1c7c0e-2b7a-4f5e-9a3c-0d2b6f1e8a11";

}  // namespace DBData
}  // namespace Zuno
