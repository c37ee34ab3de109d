#pragma once

// Base of the Parameters handles and builders: owns one Impl and forwards the getters to it.
// Movable, not copyable; a moved-from handle throws "OVQ runtime_error: empty handle".

#include "TriggerNotificationModule/provider/IParameter.h"

#include <memory>

namespace kpx::services::ovq::triggernotification::provider::detail {

class ParameterHandle : public IParameter {
public:
    ParameterHandle(ParameterHandle&&) noexcept;
    ParameterHandle& operator=(ParameterHandle&&) noexcept;
    ParameterHandle(const ParameterHandle&) = delete;
    ParameterHandle& operator=(const ParameterHandle&) = delete;
    ~ParameterHandle() override;

    const UUID& getKey() const final;
    ElementReference getReference() const final;
    const UUID& id() const final;
    const std::string& name() const final;
#define TN_PARAMETER_PROPERTY(attribute, setter, type) const Property<type>& attribute() const final;
#include "TriggerNotificationModule/provider/ParameterProperties.def"

protected:
    explicit ParameterHandle(std::unique_ptr<IParameter::Impl> impl);
    IParameter::Impl& impl() const;

private:
    std::unique_ptr<IParameter::Impl> impl_;
};

}  // namespace kpx::services::ovq::triggernotification::provider::detail
