/*
 * Gives ParameterHandle its bodies. It takes ownership of an IParameter::Impl and defaults its
 * moves and destructor where that Impl is complete. Each getter calls impl(), which throws "OVQ
 * runtime_error: empty handle" on a moved-from handle, and then forwards to the Impl's getter of
 * the same name.
 */
#include "TriggerNotificationModule/provider/detail/ParameterHandle.h"

#include "TriggerNotificationModule/provider/IParameterImpl.h"
#include "TriggerNotificationModule/provider/detail/HandleError.h"

namespace kpx::services::ovq::triggernotification::provider::detail {

ParameterHandle::ParameterHandle(std::unique_ptr<IParameter::Impl> impl) : impl_(std::move(impl)) {}
ParameterHandle::ParameterHandle(ParameterHandle&&) noexcept = default;
ParameterHandle& ParameterHandle::operator=(ParameterHandle&&) noexcept = default;
ParameterHandle::~ParameterHandle() = default;

IParameter::Impl& ParameterHandle::impl() const { return checkedImpl(impl_); }

const IParameter::UUID& ParameterHandle::getKey() const { return impl().getKey(); }
IParameter::ElementReference ParameterHandle::getReference() const { return impl().getReference(); }
const IParameter::UUID& ParameterHandle::id() const { return impl().id(); }
const std::string& ParameterHandle::name() const { return impl().name(); }
// Each entry of ParameterProperties.def expands here into one Property getter that forwards to the
// Impl. The header expands the same list into the matching declarations, so adding an entry adds
// both.
#define TN_PARAMETER_PROPERTY(attribute, setter, type) \
    const IParameter::Property<type>& ParameterHandle::attribute() const { return impl().attribute(); }
#include "TriggerNotificationModule/provider/ParameterProperties.def"

}  // namespace kpx::services::ovq::triggernotification::provider::detail
