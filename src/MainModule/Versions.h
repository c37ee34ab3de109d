#pragma once

#include <tq/Version.h>

#include <string>

namespace qev {

tq::Version getQevVersion();
std::string getQevVariantName();
std::string getZunoLibVersion();
std::string getPlatformSdkVersion();
std::string getWarningDBBaseline();

// The application's version interface for other components.
std::string getApplicationVersion();
std::string getApplicationVariantName();
std::string getSharedLibsVersion();
std::string getWarningDBVersion();

}  // namespace qev
