/*
 * Formats a version as major.minor.patch and returns the library's own version, built once from
 * compile-time constants.
 */
#include <tq/Version.h>

namespace tq {

std::string Version::getVersionString() const {
    return std::to_string(major_) + "." + std::to_string(minor_) + "." + std::to_string(patch_);
}

Version getTandorLibVersion() {
    static const Version version(TQ_VERSION_MAJOR, TQ_VERSION_MINOR, TQ_VERSION_PATCH);
    return version;
}

}  // namespace tq
