// The service interfaces of the vehicle services, expanded from VehicleServices.def: the name
// and id of each service and the name and sample type of each of its fields.

#include <ara/com/internal/ServiceInterface.h>

#include <kpx/services/VehicleServiceProxies.h>

#include <typeinfo>
#include <vector>

namespace ara::com::internal {

const std::vector<ServiceInterface>& knownServiceInterfaces() {
    static const std::vector<ServiceInterface> interfaces = {
#define VEHICLE_SERVICE(Svc, svc, SVC, index, serviceId, access) {#Svc, serviceId, {
#define VEHICLE_FIELD(Svc, svc, SVC, field, Field, FIELD, METHOD, methodId, resource) \
    {#field, typeid(std::vector<kpx::services::svc::datatypes::DT_##field##_struct>)},
#define VEHICLE_SERVICE_END(Svc, svc) }},
#include <kpx/services/VehicleServices.def>
    };
    return interfaces;
}

const ServiceInterface* findServiceInterface(std::string_view serviceName) {
    for (const auto& service : knownServiceInterfaces()) {
        if (service.name == serviceName) {
            return &service;
        }
    }
    return nullptr;
}

const FieldInterface* ServiceInterface::findField(std::string_view fieldName) const {
    for (const auto& field : fields) {
        if (field.name == fieldName) {
            return &field;
        }
    }
    return nullptr;
}

}  // namespace ara::com::internal
