/*
 * Converts an external ParametersElement into a record, and exchanges two records. Both walk the
 * property list in ParameterProperties.def, so each property listed there is converted and swapped
 * without being written out here.
 */
#include "TriggerNotificationModule/provider/Parameter_t.h"

#include <optional>
#include <utility>

namespace kpx::services::ovq::triggernotification {
namespace {

// Writes only when the external optional holds a value, so absent members leave the property
// undefined. A present value is static_cast to the internal type T before it is stored.
template <class T, class From>
void takeIfPresent(internal::datatypes::Property<T>& property, const std::optional<From>& member) {
    if (member) {
        property = std::optional<T>(static_cast<T>(*member));
    }
}

}  // namespace

Parameter_t::Parameter_t(const services::triggernotification::datatypes::ParametersElement& element) {
    // Without a key, id keeps its default-constructed value.
    if (element.id) {
        id = internal::datatypes::fromKey(*element.id);
    }
    // Without a name, name stays empty.
    if (element.name) {
        name = *element.name;
    }
// Each TN_PARAMETER_PROPERTY entry in the .def expands here into one takeIfPresent call.
#define TN_PARAMETER_PROPERTY(attribute, setter, type) takeIfPresent(attribute, element.attribute);
#include "TriggerNotificationModule/provider/ParameterProperties.def"
}

// The move constructor and move assignment rely on this function; it is noexcept, so each member's
// swap must not throw.
void Parameter_t::swap(Parameter_t& other) noexcept {
    using std::swap;
    swap(id, other.id);
    swap(name, other.name);
#define TN_PARAMETER_PROPERTY(attribute, setter, type) swap(attribute, other.attribute);
#include "TriggerNotificationModule/provider/ParameterProperties.def"
}

}  // namespace kpx::services::ovq::triggernotification
