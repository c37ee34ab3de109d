#pragma once

// Stand-in of the platform's communication runtime object, which a process keeps alive
// for as long as it communicates. It only records how it was made.

#include <string>

namespace ara::com {

class Runtime final {
public:
    Runtime(bool flag, std::string applicationName);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    bool flag() const noexcept { return flag_; }
    const std::string& applicationName() const noexcept { return applicationName_; }

    /// The runtime object that currently exists, if any.
    static const Runtime* current() noexcept;

private:
    bool flag_;
    std::string applicationName_;
};

}  // namespace ara::com
