#pragma once

// Which sources an application may raise notifications for. The platform passes the identity of
// the calling application with every method call; without a check here any application could
// raise another source's notifications. An application may use its own name as source, and the
// sources that the table in SourceGrants.cpp grants it besides; an unknown application (empty
// identity) none.

#include <string>

namespace kpx::services::ovq::triggernotification::provider {

bool isSourceGranted(const std::string& application, const std::string& source);

}  // namespace kpx::services::ovq::triggernotification::provider
