#pragma once

#include "OutputModule/DiagnosticNotification/DiagnosticNotificationOutputModuleInterface.h"
#include "OutputModule/MessageTypeOutput.h"

#include <tq/RunnableModule.h>

namespace qev::dino {

/// The diagnostic-notification output module. It runs its thread and queue; the
/// DiagnosticNotification service is not offered yet.
class DiagnosticNotificationOutputModuleImpl final
    : public tq::RunnableModule<DiagnosticNotificationOutputModuleInterface, MessageTypeOutput>,
      public std::enable_shared_from_this<DiagnosticNotificationOutputModuleImpl> {
public:
    ~DiagnosticNotificationOutputModuleImpl() override { stopThread(); }

    std::weak_ptr<ObjectOutputMessageInterface> getObjectOutputMessageInterface() override { return {}; }
    void setDiagnosticNotificationServiceFactory(std::shared_ptr<DiagnosticNotificationServiceFactory>) override {}

protected:
    bool checkRequiredInterfaces() override { return true; }
};

}  // namespace qev::dino
