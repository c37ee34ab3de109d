#pragma once

namespace qev::dino {

/// Makes the offered DiagnosticNotification service.
class DiagnosticNotificationServiceFactory {
public:
    virtual ~DiagnosticNotificationServiceFactory() = default;
};

/// No service is offered yet.
class DiagnosticNotificationServiceFactoryImpl final : public DiagnosticNotificationServiceFactory {};

}  // namespace qev::dino
