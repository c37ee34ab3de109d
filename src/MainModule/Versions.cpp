/*
 * Returns this build's fixed version and variant strings. The generic application getters only
 * forward to the product-specific ones, so each value is set in one place.
 */
#include "MainModule/Versions.h"

namespace qev {

tq::Version getQevVersion() {
    static const tq::Version version(0, 9, 8);
    return version;
}

std::string getQevVariantName() { return "AARCH64_LX_REL"; }
std::string getZunoLibVersion() { return "24.2"; }
std::string getPlatformSdkVersion() { return "2.5.1"; }
std::string getWarningDBBaseline() { return "2.6 (KPX 1.4.1)"; }

std::string getApplicationVersion() { return getQevVersion().getVersionString(); }
std::string getApplicationVariantName() { return getQevVariantName(); }
std::string getSharedLibsVersion() { return getZunoLibVersion(); }
std::string getWarningDBVersion() { return getWarningDBBaseline(); }

}  // namespace qev
