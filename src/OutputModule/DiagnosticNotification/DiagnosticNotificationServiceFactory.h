#pragma once

#include <memory>

namespace qev::dino {

class DiagnosticNotificationService;

/// Makes the offered DiagnosticNotification service.
class DiagnosticNotificationServiceFactory {
public:
    virtual ~DiagnosticNotificationServiceFactory() = default;
    /// A new service on every call; null when none could be made.
    virtual std::shared_ptr<DiagnosticNotificationService> createDiagnosticNotificationService() = 0;
};

}  // namespace qev::dino
