#pragma once

#include <Mapping/IServiceDataHandler.h>

namespace qevservicezuno {

/// Hands every client write to the handler it was built with and returns its answer unchanged;
/// the prospective-value cache keeps the interface's defaults. Published in the service locator
/// for the libraries that look the service's data handler up there.
///
/// Threads: each operation on the calling thread (the service's data thread); the handler
/// outlives the delegate.
class QEVIServiceDataHandlerDelegate : public Zuno::Mapping::IServiceDataHandler {
public:
    explicit QEVIServiceDataHandlerDelegate(Zuno::Mapping::IServiceDataHandler& handler);
    ~QEVIServiceDataHandlerDelegate() override;

    Zuno::Mapping::OperationResult::Enum handleCreatedXObject(const std::string& service, const std::string& resource,
                                                              const Zuno::Data::XObjectBase& object,
                                                              Zuno::Mapping::ProcessingData& data) override;
    Zuno::Mapping::OperationResult::Enum handleUpdateXObject(const std::string& service, const std::string& resource,
                                                             const Zuno::Data::XObjectBase& object,
                                                             Zuno::Mapping::ProcessingData& data) override;
    Zuno::Mapping::OperationResult::Enum handleDeleteXObjectRequested(const std::string& service,
                                                                      const std::string& resource,
                                                                      const Zuno::Data::XObjectBase& object) override;
    void handleDeleteXObjectSuccessful(const std::string& service, const std::string& resource,
                                       const Zuno::Data::XObjectBase& object) override;
    Zuno::Mapping::OperationResult::Enum handleDeleteAttributesRequested(
        const std::string& service, const std::string& resource, const Zuno::Data::XObjectBase& object,
        const std::vector<std::string>& names) override;
    void handleDeleteAttributesSuccessful(const std::string& service, const std::string& resource,
                                          const Zuno::Data::XObjectBase& object,
                                          const std::vector<std::string>& names) override;

private:
    Zuno::Mapping::IServiceDataHandler& handler_;
};

}  // namespace qevservicezuno
