#pragma once

#include <string>
#include <vector>

#include <Poco/SharedPtr.h>

#include "Mapping/OperationResult.h"
#include "Mapping/ProcessingData.h"

namespace Zuno {
namespace Data {
class XObjectBase;
}

namespace Mapping {

/// The application's decision on every client write of its service: a creation, an update, a
/// deletion of an element or of some of its attributes. The object it is shown is a view of
/// the stored object concerned (for a creation and an update with the posted values applied).
///
/// Threads: every operation is called on the service's data thread.
class IServiceDataHandler
{
public:
  virtual ~IServiceDataHandler();

  /// ObjectUpdated or ObjectProcessed keep the new element; anything else removes it again.
  virtual OperationResult::Enum handleCreatedXObject(const std::string& service, const std::string& resource,
                                                     const Data::XObjectBase& object, ProcessingData& data) = 0;
  /// ObjectUpdated or ObjectUnchanged accept, ObjectProcessed takes the write over; nothing is
  /// stored but posted references. The handler writes accepted values itself.
  virtual OperationResult::Enum handleUpdateXObject(const std::string& service, const std::string& resource,
                                                    const Data::XObjectBase& object, ProcessingData& data) = 0;
  /// ObjectUpdated lets the database delete, ObjectProcessed takes the deletion over, anything
  /// else refuses.
  virtual OperationResult::Enum handleDeleteXObjectRequested(const std::string& service, const std::string& resource,
                                                             const Data::XObjectBase& object) = 0;
  virtual void handleDeleteXObjectSuccessful(const std::string& service, const std::string& resource,
                                             const Data::XObjectBase& object) = 0;
  virtual OperationResult::Enum handleDeleteAttributesRequested(const std::string& service,
                                                                const std::string& resource,
                                                                const Data::XObjectBase& object,
                                                                const std::vector<std::string>& names) = 0;
  virtual void handleDeleteAttributesSuccessful(const std::string& service, const std::string& resource,
                                                const Data::XObjectBase& object,
                                                const std::vector<std::string>& names) = 0;
  /// The prospective values of an update, before it is decided. Does nothing by default.
  virtual bool addToMapperCache(const std::string& service, const Data::XObjectBase& object,
                                const Poco::SharedPtr<ProcessingData::Attributes>& attributes);
  /// Forgets the prospective values. Does nothing by default.
  virtual bool clearMapperCache(const std::string& service);
};

}  // namespace Mapping
}  // namespace Zuno
