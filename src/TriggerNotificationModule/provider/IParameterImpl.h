#pragma once

// The state behind every Parameters handle and builder: the element record and the ids of
// its cache. Builders override the getters where they read something else.

#include "TriggerNotificationModule/provider/IParameter.h"
#include "TriggerNotificationModule/provider/ServiceIdentity.h"

namespace kpx::services::ovq::triggernotification::provider {

class IParameter::Impl {
public:
    Impl() = default;
    explicit Impl(const UUID& elementId) : record_(elementId) {}
    explicit Impl(Parameter_t record) : record_(std::move(record)) {}
    /// Every attribute read through the other element's getters, so every property is defined.
    explicit Impl(const IParameter& other);
    virtual ~Impl() = default;

    virtual const UUID& getKey() const { return record_.id; }
    virtual ElementReference getReference() const { return {serviceId_, instanceId_, resourceId_, record_.id}; }
    virtual const UUID& id() const { return record_.id; }
    virtual const std::string& name() const { return record_.name; }
#define TN_PARAMETER_PROPERTY(attribute, setter, type) \
    virtual const Property<type>& attribute() const { return record_.attribute; }
#include "TriggerNotificationModule/provider/ParameterProperties.def"

    const std::uint16_t& serviceId() const noexcept { return serviceId_; }
    const std::uint16_t& instanceId() const noexcept { return instanceId_; }
    const std::uint16_t& resourceId() const noexcept { return resourceId_; }
    Parameter_t& state() noexcept { return record_; }
    const Parameter_t& state() const noexcept { return record_; }

private:
    Parameter_t record_;
    std::uint16_t serviceId_ = kTriggerNotificationServiceId;
    std::uint16_t resourceId_ = kParametersResourceId;
    std::uint16_t instanceId_ = kTriggerNotificationInstanceId;
};

}  // namespace kpx::services::ovq::triggernotification::provider
