#pragma once

#include "OutputModule/DiagnosticNotification/DiagnosticNotificationServiceFactory.h"

namespace qev::dino {

/// Makes the service bound to the platform, as the instance
/// "DiagnosticNotification_ProvidedSomeipServiceInstance" with event-driven get requests.
class DiagnosticNotificationServiceFactoryImpl final : public DiagnosticNotificationServiceFactory {
public:
    static constexpr const char* INSTANCE_SPECIFIER = "DiagnosticNotification_ProvidedSomeipServiceInstance";

    std::shared_ptr<DiagnosticNotificationService> createDiagnosticNotificationService() override;
};

}  // namespace qev::dino
