/*
 * A three-part version number, set at construction; no member changes the parts afterwards.
 */
#pragma once

#include <string>

namespace tq {

class Version final {
public:
    // No range check is made: any unsigned value is kept as given, so 0.0.0 is a valid Version.
    Version(unsigned int major, unsigned int minor, unsigned int patch) : major_(major), minor_(minor), patch_(patch) {}
    unsigned int getMajorVersion() const { return major_; }
    unsigned int getMinorVersion() const { return minor_; }
    unsigned int getPatchVersion() const { return patch_; }
    /// "major.minor.patch"
    std::string getVersionString() const;

private:
    unsigned int major_;
    unsigned int minor_;
    unsigned int patch_;
};

/// The version of this framework.
Version getTandorLibVersion();

}  // namespace tq
