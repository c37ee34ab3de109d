#pragma once

#include "OutputModule/OutputModuleInterface.h"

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

}  // namespace qev
