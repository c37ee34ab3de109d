#pragma once

#include "OutputModule/MessageTypeOutput.h"
#include "OutputModule/zuno/ZunoOutputModuleInterface.h"

#include <tq/RunnableModule.h>

namespace qev {

/// The web-interface output module. It runs its thread and queue; the web-interface service
/// is not offered yet.
class ZunoOutputModuleImpl final : public tq::RunnableModule<ZunoOutputModuleInterface, MessageTypeOutput>,
                                   public std::enable_shared_from_this<ZunoOutputModuleImpl> {
public:
    ~ZunoOutputModuleImpl() override { stopThread(); }

    std::weak_ptr<ObjectOutputMessageInterface> getObjectOutputMessageInterface() override { return {}; }
    void setObjectInputMessageInterface(std::weak_ptr<ObjectInputMessageInterface>) override {}
    void setQevConfiguationInterface(std::weak_ptr<QevConfigurationInterface>) override {}

protected:
    bool checkRequiredInterfaces() override { return true; }
};

}  // namespace qev
