#pragma once

#include "OutputModule/OutputModuleInterface.h"

namespace qev {

class ObjectInputMessageInterface;
class QevConfigurationInterface;

/// The web-interface output module as the start-up sees it.
class ZunoOutputModuleInterface : public OutputModuleInterface {
public:
    virtual void setObjectInputMessageInterface(std::weak_ptr<ObjectInputMessageInterface> core) = 0;
    virtual void setQevConfiguationInterface(std::weak_ptr<QevConfigurationInterface> configuration) = 0;
};

}  // namespace qev
