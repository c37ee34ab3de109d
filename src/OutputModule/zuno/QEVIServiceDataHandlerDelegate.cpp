/*
 * Passes each IServiceDataHandler operation to the handler reference captured at construction.
 * Service, resource, object, names and processing data go through unchanged, and the handler's
 * result comes back unchanged. The delegate adds no checks, state or threading of its own, so
 * every decision about client creates, updates and deletes is the wrapped handler's.
 */
#include "OutputModule/zuno/QEVIServiceDataHandlerDelegate.h"

namespace qevservicezuno {

using Zuno::Mapping::OperationResult;

// Stores only a reference: the delegate neither owns nor copies the handler, so the handler must
// outlive it.
QEVIServiceDataHandlerDelegate::QEVIServiceDataHandlerDelegate(Zuno::Mapping::IServiceDataHandler& handler)
    : handler_(handler) {}

QEVIServiceDataHandlerDelegate::~QEVIServiceDataHandlerDelegate() = default;

OperationResult::Enum QEVIServiceDataHandlerDelegate::handleCreatedXObject(const std::string& service,
                                                                           const std::string& resource,
                                                                           const Zuno::Data::XObjectBase& object,
                                                                           Zuno::Mapping::ProcessingData& data) {
    // The processing data is passed by non-const reference, so anything the handler writes into it
    // is seen by the caller.
    return handler_.handleCreatedXObject(service, resource, object, data);
}

OperationResult::Enum QEVIServiceDataHandlerDelegate::handleUpdateXObject(const std::string& service,
                                                                          const std::string& resource,
                                                                          const Zuno::Data::XObjectBase& object,
                                                                          Zuno::Mapping::ProcessingData& data) {
    return handler_.handleUpdateXObject(service, resource, object, data);
}

// The handler's answer decides whether the delete of the whole object goes ahead. The delegate
// neither overrides nor retries it.
OperationResult::Enum QEVIServiceDataHandlerDelegate::handleDeleteXObjectRequested(
    const std::string& service, const std::string& resource, const Zuno::Data::XObjectBase& object) {
    return handler_.handleDeleteXObjectRequested(service, resource, object);
}

// Only a notification with no result; it is forwarded as is.
void QEVIServiceDataHandlerDelegate::handleDeleteXObjectSuccessful(const std::string& service,
                                                                   const std::string& resource,
                                                                   const Zuno::Data::XObjectBase& object) {
    handler_.handleDeleteXObjectSuccessful(service, resource, object);
}

// The same attribute names the caller sent are handed on, so the handler decides on exactly that
// list.
OperationResult::Enum QEVIServiceDataHandlerDelegate::handleDeleteAttributesRequested(
    const std::string& service, const std::string& resource, const Zuno::Data::XObjectBase& object,
    const std::vector<std::string>& names) {
    return handler_.handleDeleteAttributesRequested(service, resource, object, names);
}

void QEVIServiceDataHandlerDelegate::handleDeleteAttributesSuccessful(const std::string& service,
                                                                      const std::string& resource,
                                                                      const Zuno::Data::XObjectBase& object,
                                                                      const std::vector<std::string>& names) {
    // Notification only; nothing is returned.
    handler_.handleDeleteAttributesSuccessful(service, resource, object, names);
}

}  // namespace qevservicezuno
