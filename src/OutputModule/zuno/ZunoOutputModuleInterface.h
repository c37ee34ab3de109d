#pragma once

#include "OutputModule/OutputModuleInterface.h"

#include <memory>

namespace qev {

class ObjectInputMessageInterface;
class QevConfigurationInterface;

/// The web-interface output module as the start-up sees it.
class ZunoOutputModuleInterface : public OutputModuleInterface {
public:
    virtual void setObjectInputMessageInterface(std::weak_ptr<ObjectInputMessageInterface> core) = 0;
    virtual void setQevConfiguationInterface(std::weak_ptr<QevConfigurationInterface> configuration) = 0;
};

/// A new module, not yet initialised (the main module wires and starts it).
std::shared_ptr<ZunoOutputModuleInterface> createZunoOutputModule();

}  // namespace qev
