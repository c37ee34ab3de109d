/*
 * Poco macro definitions of RequestEntityTooLargeException over Poco::DataException: names, clone
 * and rethrow.
 */
#include "Command/RequestEntityTooLargeException.h"

#include <typeinfo>

namespace Zuno {
namespace Command {

POCO_IMPLEMENT_EXCEPTION(RequestEntityTooLargeException, Poco::DataException, "Request entity too large")

}  // namespace Command
}  // namespace Zuno
