#pragma once

#include "OutputModule/OutputModuleInterface.h"

#include <memory>

namespace qev {
namespace dino {
class DiagnosticNotificationServiceFactory;
}

/// The diagnostic-notification output module as the start-up sees it.
class DiagnosticNotificationOutputModuleInterface : public OutputModuleInterface {
public:
    virtual void setDiagnosticNotificationServiceFactory(
        std::shared_ptr<dino::DiagnosticNotificationServiceFactory> factory) = 0;
};

/// A new module, not yet initialised (the main module wires and starts it).
std::shared_ptr<DiagnosticNotificationOutputModuleInterface> createDiagnosticNotificationOutputModule();

}  // namespace qev
