#pragma once

#include <string>
#include <utility>
#include <vector>

#include <Poco/SharedPtr.h>

#include "Command/HttpRequest.h"

namespace Poco {
namespace JSON {
class Object;
}
}  // namespace Poco

namespace Zuno {
namespace DBData {
class XObject;
}

namespace TQService {

/// What the object API's messages share: the element's UUID from a body, and the change told
/// to the application's subscription trigger (SubscrTriggerTQService in the service locator;
/// without one no subscription is told) as one the application wrote (ChangeOrigin), so that
/// its subscribers are served ahead of the marks of clients' writes.
///
/// Threads: stateless; on the service's data thread.
class ObjectMessageSupport
{
public:
  /// The body's "id" (a number as its decimal text) as the object's UUID; none without "id".
  /// Poco::NullPointerException for a missing body; the conversion's or the UUID's exception
  /// for an "id" that is no UUID.
  static void takeId(const Poco::SharedPtr<Poco::JSON::Object>& body, DBData::XObject& object);

  static void changedResourceCollection(Command::HttpRequest::RequestType type, const std::string& service,
                                        const std::string& resource, const Poco::JSON::Object* data);
  static void changedElement(Command::HttpRequest::RequestType type, const std::string& service,
                             const std::string& resource, const std::string& uuid, const Poco::JSON::Object* data);
  /// The elements of one write (UUID and what was written to each), told as one change.
  static void changedElements(Command::HttpRequest::RequestType type, const std::string& service,
                              const std::string& resource,
                              const std::vector<std::pair<std::string, const Poco::JSON::Object*>>& elements);
};

}  // namespace TQService
}  // namespace Zuno
