#pragma once

#include <string>

#include "Command/HttpRequest.h"
#include "SubscriptionHandling/ISubscriptionDataSource.h"

namespace Poco {
namespace JSON {
class Object;
}
}  // namespace Poco

namespace Zuno {
namespace Service {

/// The base of a service's subscription trigger, the one data source of the service's
/// subscriptions; the service database's trigger fetches and vets on the service's data.
/// Whoever changes the service's data reports the change here, as a change of a resource
/// collection or of one element, by the request type that made it. No subscription manager is
/// attached to the trigger, so a reported change reaches no subscription: it is refused with an
/// error line.
///
/// Threads: as ISubscriptionDataSource; changes are reported on the service's data thread.
class SubscriptionTrigger : public ISubscriptionDataSource
{
public:
  SubscriptionTrigger() = default;
  ~SubscriptionTrigger() override;

  SubscriptionTrigger(const SubscriptionTrigger&) = delete;
  SubscriptionTrigger& operator=(const SubscriptionTrigger&) = delete;

  /// The collection's subscriptions are told of the change; true when it was handed on. data:
  /// what was posted, may be null.
  virtual bool changedResourceCollection(Command::HttpRequest::RequestType type, const std::string& service,
                                         const std::string& resource, const Poco::JSON::Object* data) const;
  /// The element's subscriptions are told of the change; true when it was handed on.
  virtual bool changedElement(Command::HttpRequest::RequestType type, const std::string& service,
                              const std::string& resource, const std::string& uuid,
                              const Poco::JSON::Object* data) const;
};

}  // namespace Service
}  // namespace Zuno
