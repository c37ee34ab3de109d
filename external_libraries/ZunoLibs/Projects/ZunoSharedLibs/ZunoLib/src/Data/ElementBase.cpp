/*
 * Gives data objects the service and resource names of the element they stand for, set directly or
 * read from an element URI's path. Constructors from another object take its id first, then read
 * the names from that object's "uri", so the source must carry an element path there.
 */
#include "Data/ElementBase.h"

#include <vector>

#include <Poco/Exception.h>

#include "Logging/Log.h"

namespace Zuno {
namespace Data {

ElementBase::ElementBase(const std::string& service, const std::string& resource, long id)
  : XObjectBase(id), m_service(service), m_resource(resource)
{
}

ElementBase::ElementBase(long id) : XObjectBase(id) {}

ElementBase::ElementBase(const Poco::URI& uri, long id) : ElementBase(id)
{
  initialize(uri, nullptr);
}

ElementBase::ElementBase(const XObjectBase& object) : XObjectBase(object)
{
  // getUri is virtual, so the URI comes from the source's own attribute implementation.
  initialize(object.getUri(), nullptr);
}

ElementBase::ElementBase(XObjectBase&& object) : XObjectBase(std::move(object))
{
  // The move took only the id; the object still answers for its attributes.
  initialize(object.getUri(), nullptr);
}

void ElementBase::initialize(const std::string& service, const std::string& resource)
{
  m_service = service;
  m_resource = resource;
}

void ElementBase::initialize(const Poco::URI& uri, std::string* uuid)
{
  std::vector<std::string> segments;
  uri.getPathSegments(segments);
  // Example: "/lights/lamps/<uuid>" gives the three segments "lights", "lamps" and "<uuid>".
  if (segments.size() != 3)
  {
    ZUNO_LOG_ERROR << "Failed to get Element infos from invalid path - needs to be in format: "
                      "<service>/<resource>/<uuid>"
                   << '\n';
    throw Poco::InvalidArgumentException("Invalid Element URI");
  }
  // The names are assigned only after the count check, so a rejected URI leaves both untouched.
  m_service = segments[0];
  m_resource = segments[1];
  if (uuid != nullptr)
  {
    *uuid = segments[2];
  }
}

}  // namespace Data
}  // namespace Zuno
