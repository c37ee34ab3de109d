#pragma once

#include <stdexcept>
#include <string>

namespace ara::com::simulation {

/// A simulation command that cannot be carried out; what() is the one-line reason the reply
/// gives. Thrown before anything has changed.
class CommandError final : public std::runtime_error {
public:
    explicit CommandError(const std::string& reason) : std::runtime_error(reason) {}
};

/// A name as a reason quotes it.
inline std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace ara::com::simulation
