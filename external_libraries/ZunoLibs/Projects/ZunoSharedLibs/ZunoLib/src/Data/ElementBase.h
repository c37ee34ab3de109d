#pragma once

#include <string>

#include <Poco/URI.h>

#include "Data/XObjectBase.h"

namespace Zuno {
namespace Data {

/// A data object that is one element of a service's resource: beside its id it knows the
/// names of its service and resource, read from an element URI "<service>/<resource>/<uuid>"
/// or set directly. Not synchronised: one thread at a time.
class ElementBase : public XObjectBase
{
public:
  ElementBase(const std::string& service, const std::string& resource, long id);
  explicit ElementBase(long id);
  /// Names from the element URI; see initialize.
  ElementBase(const Poco::URI& uri, long id);
  /// The object's id (registered once more) and the names from its "uri".
  explicit ElementBase(const XObjectBase& object);
  /// The object's id (the object is left with -1) and the names from its "uri", which the
  /// object still has.
  explicit ElementBase(XObjectBase&& object);

  const std::string& getServiceName() const { return m_service; }
  const std::string& getResourceName() const { return m_resource; }

  void initialize(const std::string& service, const std::string& resource);
  /// Reads the path of an element URI: exactly three segments (empty ones dropped) give the
  /// names and, when uuid is not null, the third segment. Any other count logs an error and
  /// raises Poco::InvalidArgumentException "Invalid Element URI"; the names stay.
  void initialize(const Poco::URI& uri, std::string* uuid);

private:
  std::string m_service;
  std::string m_resource;
};

}  // namespace Data
}  // namespace Zuno
