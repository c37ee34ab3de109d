#pragma once

#include <Poco/Exception.h>

namespace Zuno {
namespace Command {

/// A request body, as received or inflated, beyond what a request may carry; answered 413.
POCO_DECLARE_EXCEPTION(, RequestEntityTooLargeException, Poco::DataException)

}  // namespace Command
}  // namespace Zuno
