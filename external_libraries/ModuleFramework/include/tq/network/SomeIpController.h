#pragma once

#include <string>

namespace tq::network {

/// Hook for controlling the platform's communication runtime; unused by this program.
class SomeIpController {
public:
    virtual ~SomeIpController() = default;
    virtual void initApplication(std::string name) = 0;
    virtual void startApplication() = 0;
    virtual void stopApplication() = 0;
};

class SomeIpControllerAraImpl final : public SomeIpController {
public:
    void initApplication(std::string) override {}
    void startApplication() override {}
    void stopApplication() override {}
};

}  // namespace tq::network
