#pragma once

// The service interfaces the local bus knows, by name: each service with its fields and the
// type of a field's samples. The bus accepts only these names, so a misspelt service or field
// fails at once instead of creating a channel nobody listens to.

#include <cstdint>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace ara::com::internal {

struct FieldInterface {
    std::string name;
    std::type_index sampleType;
};

struct ServiceInterface {
    std::string name;
    std::uint16_t serviceId;
    std::vector<FieldInterface> fields;

    const FieldInterface* findField(std::string_view fieldName) const;
};

/// Every known service interface, in table order (defined by the generated interface list).
const std::vector<ServiceInterface>& knownServiceInterfaces();

/// The interface of that name, or null.
const ServiceInterface* findServiceInterface(std::string_view serviceName);

}  // namespace ara::com::internal
