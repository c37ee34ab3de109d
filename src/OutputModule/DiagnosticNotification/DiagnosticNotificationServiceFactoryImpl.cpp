/*
 * Creates a fresh skeleton-bound service for the fixed instance specifier, with method calls
 * processed in event mode. Each call yields a separate object.
 */
#include "OutputModule/DiagnosticNotification/DiagnosticNotificationServiceFactoryImpl.h"

#include "OutputModule/DiagnosticNotification/DiagnosticNotificationServiceImpl.h"

namespace qev::dino {

std::shared_ptr<DiagnosticNotificationService> DiagnosticNotificationServiceFactoryImpl::createDiagnosticNotificationService() {
    return std::make_shared<DiagnosticNotificationServiceImpl>(ara::com::InstanceIdentifier(INSTANCE_SPECIFIER),
                                                               ara::com::MethodCallProcessingMode::kEvent);
}

}  // namespace qev::dino
