#pragma once

#include <Poco/SharedPtr.h>

#include "Command/UrlPath.h"

namespace Zuno {
namespace DBData {
class Element;
class Resource;
class Service;
}  // namespace DBData

namespace JSONDataCache {

/// What the URL of a query names, as far as the database holds it: the characteristic of the
/// URL when everything it names was found (INVALID when not), the service for the service,
/// resource and element kinds, and the resource with its element type for the resource and
/// element kinds. The schema objects are shared, not copied.
struct InitialCacheData
{
  Command::UrlPath::Characteristic characteristic = Command::UrlPath::INVALID;
  Poco::SharedPtr<DBData::Service> service;
  Poco::SharedPtr<DBData::Resource> resource;
  Poco::SharedPtr<DBData::Element> element;
};

}  // namespace JSONDataCache
}  // namespace Zuno
