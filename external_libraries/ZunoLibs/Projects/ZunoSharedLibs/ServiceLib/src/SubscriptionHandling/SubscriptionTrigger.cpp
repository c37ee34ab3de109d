#include "SubscriptionHandling/SubscriptionTrigger.h"

#include "Logging/Log.h"

namespace Zuno {
namespace Service {

namespace {

const char* typeWord(Command::HttpRequest::RequestType type)
{
  switch (type)
  {
  case Command::HttpRequest::TYPE_UNSUPPORTED:
    return "UNSUPPORTED";
  case Command::HttpRequest::TYPE_GET:
    return "GET";
  case Command::HttpRequest::TYPE_HEAD:
    return "HEAD";
  case Command::HttpRequest::TYPE_POST:
    return "POST";
  case Command::HttpRequest::TYPE_PUT:
    return "PUT";
  case Command::HttpRequest::TYPE_DELETE:
    return "DELETE";
  }
  return "UNKNOWN type";
}

// A change with no subscription manager to hand it to.
bool refuseChange()
{
  ZUNO_LOG_ERROR << "SubscriptionManager not available." << '\n';
  return false;
}

}  // namespace

SubscriptionTrigger::~SubscriptionTrigger() = default;

bool SubscriptionTrigger::changedResourceCollection(Command::HttpRequest::RequestType type, const std::string& service,
                                                    const std::string& resource, const Poco::JSON::Object*) const
{
  ZUNO_LOG_TRACE << "changedResourceCollection " << typeWord(type) << " on Resource: " << service << "." << resource
                 << '\n';
  return refuseChange();
}

bool SubscriptionTrigger::changedElement(Command::HttpRequest::RequestType type, const std::string& service,
                                         const std::string& resource, const std::string& uuid,
                                         const Poco::JSON::Object*) const
{
  ZUNO_LOG_TRACE << "changedElement " << typeWord(type) << " on Element: " << service << "." << resource << "." << uuid
                 << '\n';
  return refuseChange();
}

}  // namespace Service
}  // namespace Zuno
