/*
 * Builds element objects either by taking over or deep-copying another object's id and attributes,
 * or from names and a UUID. The name-based constructors meet in a private one that writes "id",
 * "uri" and "name" and then stores the names. The URI constructor reads the names first and then
 * rebuilds "uri" from them.
 */
#include "Data/ElementGeneric.h"

#include "Data/AttributeValueStringable.h"

namespace Zuno {
namespace Data {

namespace {

// Example: ("lights", "lamps", "<uuid>") gives "/lights/lamps/<uuid>".
std::string elementPath(const std::string& service, const std::string& resource, const std::string& uuid)
{
  return "/" + service + "/" + resource + "/" + uuid;
}

}  // namespace

// The cast picks ElementBase's XObjectBase constructor, which copies the id and reads the names
// from the source's "uri".
ElementGeneric::ElementGeneric(const GenericObject<XObjectBase>& object)
  : GenericObject<ElementBase>(AttributeContainer::deepCopy(object.getAttributeContainer()),
                               static_cast<const XObjectBase&>(object))
{
}

ElementGeneric::ElementGeneric(GenericObject<XObjectBase>&& object)
  // The container is moved only when the member is built, after the base has read "uri".
  : GenericObject<ElementBase>(std::move(object.getAttributeContainer()), static_cast<XObjectBase&&>(object))
{
}

ElementGeneric::ElementGeneric(const XObjectBase& object)
  : ElementGeneric(GenericObject<XObjectBase>(AttributeContainer::deepCopy(object.id(), object.getAttributes()), object))
{
}

// The base is built by ElementBase's own copy constructor, so the names are copied as they are and
// no URI is parsed.
ElementGeneric::ElementGeneric(const ElementBase& source)
  : GenericObject<ElementBase>(AttributeContainer::deepCopy(source.id(), source.getAttributes()), source)
{
}

ElementGeneric::ElementGeneric(const std::string& service, const std::string& resource, const std::string& name,
                               const Poco::UUID& uuid, long id)
  : ElementGeneric(service, resource, name, uuid, uuid.toString(), id)
{
}

// The UUID text is parsed while the arguments are evaluated, so a malformed text throws before any
// base or id is set up.
ElementGeneric::ElementGeneric(const std::string& service, const std::string& resource, const std::string& name,
                               const std::string& uuid, long id)
  : ElementGeneric(service, resource, name, Poco::UUID(uuid), uuid, id)
{
}

// The base starts with empty names; they are filled in only once the reserved attributes have been
// accepted.
ElementGeneric::ElementGeneric(const std::string& service, const std::string& resource, const std::string& name,
                               const Poco::UUID& uuid, const std::string& uuidText, long id)
  : GenericObject<ElementBase>(AttributeContainer(id), id)
{
  setReservedAttributes(name, uuid, Poco::URI(elementPath(service, resource, uuidText)));
  initialize(service, resource);
}

ElementGeneric::ElementGeneric(const Poco::URI& uri, const std::string& name, long id)
  : GenericObject<ElementBase>(AttributeContainer(id), id)
{
  std::string uuidText;
  // A bad segment count throws here, before any attribute is written.
  initialize(uri, &uuidText);
  // The third segment must parse as a UUID; otherwise Poco::UUID's constructor throws.
  m_attributes.setValue(KEY_ID, AttributeValueStringable<Poco::UUID>(Poco::UUID(uuidText)));
  m_attributes.setValue(KEY_NAME, AttributeValueStringable<std::string>(name));
  m_attributes.setValue(KEY_URI,
                        AttributeValueStringable<Poco::URI>(Poco::URI(elementPath(getServiceName(), getResourceName(), uuidText))));
}

}  // namespace Data
}  // namespace Zuno
