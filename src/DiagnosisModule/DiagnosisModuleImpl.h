#pragma once

#include "DiagnosisModule/DiagnosisModuleInterface.h"
#include "DiagnosisModule/MessageTypeDiagnosis.h"

#include <tq/RunnableModule.h>

namespace qev::diag {

/// The diagnosis module. It runs its thread and queue; no service status is kept yet.
class DiagnosisModuleImpl final : public tq::RunnableModule<DiagnosisModuleInterface, MessageTypeDiagnosis>,
                                  public std::enable_shared_from_this<DiagnosisModuleImpl> {
public:
    ~DiagnosisModuleImpl() override { stopThread(); }

    void setTimerManager(std::shared_ptr<tq::TimerManagerBase>) override {}
    void setDiagnosisServiceFactory(std::shared_ptr<DiagnosisServiceFactoryBase>) override {}
    void setConditionMessageInterface(std::weak_ptr<ConditionMessageInterface>) override {}
    void setServiceConfigurationInterface(std::weak_ptr<ServiceConfigurationInterface>) override {}
    std::weak_ptr<ServiceStatusInterface> getServiceStatusInterface() override { return {}; }

protected:
    bool checkRequiredInterfaces() override { return true; }
};

}  // namespace qev::diag
