/*
 * Implements the data object template over an attribute container. Copies copy the base, which
 * registers the id again, and deep-copy the container. Moves hand both over. Every attribute read
 * and JSON rendering forwards to the container. The explicit instantiations at the end supply the
 * members for the three bases that the header declares extern.
 */
#include "Data/GenericObject.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Object.h>

#include "Data/AttributeValueStringable.h"

namespace Zuno {
namespace Data {

template <typename Base>
GenericObject<Base>::GenericObject(const std::string& name, const Poco::UUID& uuid, const Poco::URI& uri, long id)
  : Base(id), m_attributes(id)
{
  setReservedAttributes(name, uuid, uri);
}

// Base(other) registers the id once more; the deep copy keeps the two objects from sharing
// attribute values.
template <typename Base>
GenericObject<Base>::GenericObject(const GenericObject& other)
  : Base(other), m_attributes(AttributeContainer::deepCopy(other.m_attributes))
{
}

template <typename Base>
GenericObject<Base>::GenericObject(GenericObject&& other) noexcept
  : Base(std::move(other)), m_attributes(std::move(other.m_attributes))
{
}

template <typename Base>
GenericObject<Base>& GenericObject<Base>::operator=(const GenericObject& other)
{
  if (this != &other)
  {
    // The deep copy is made before the base gives up its id, so if copying throws, this object
    // keeps its old id and attributes.
    AttributeContainer copies = AttributeContainer::deepCopy(other.m_attributes);
    Base::operator=(other);
    m_attributes = std::move(copies);
  }
  return *this;
}

template <typename Base>
GenericObject<Base>& GenericObject<Base>::operator=(GenericObject&& other) noexcept
{
  if (this != &other)
  {
    // Gives up this object's id and takes the other's; the other is left with -1.
    Base::operator=(std::move(other));
    m_attributes = std::move(other.m_attributes);
  }
  return *this;
}

template <typename Base>
GenericObject<Base>::~GenericObject() = default;

template <typename Base>
void GenericObject<Base>::setReservedAttributes(const std::string& name, const Poco::UUID& uuid, const Poco::URI& uri)
{
  // An empty URI skips the check. The test is a substring search, so "/a/b/<uuid>" passes and
  // "/a/b/other" throws. The check runs before any attribute is written, so a throw leaves the
  // container unchanged.
  if (!uri.empty() && uri.getPath().find(uuid.toString()) == std::string::npos)
  {
    throw Poco::DataException("Invalid XObject - URI and UUID mismatch");
  }
  m_attributes.setValue(XObjectBase::KEY_ID, AttributeValueStringable<Poco::UUID>(uuid));
  m_attributes.setValue(XObjectBase::KEY_URI, AttributeValueStringable<Poco::URI>(uri));
  m_attributes.setValue(XObjectBase::KEY_NAME, AttributeValueStringable<std::string>(name));
}

template <typename Base>
XObjectBase::Attributes GenericObject<Base>::getAttributes() const
{
  // A copy of the map; the attributes it points to are shared with the container.
  return m_attributes.getAttributes();
}

template <typename Base>
Poco::SharedPtr<AttributeBase> GenericObject<Base>::getAttribute(const std::string& name) const
{
  return m_attributes.getAttribute(name);
}

template <typename Base>
bool GenericObject<Base>::hasValue(const std::string& name) const
{
  return m_attributes.contains(name);
}

template <typename Base>
std::size_t GenericObject<Base>::size() const
{
  return m_attributes.size();
}

template <typename Base>
const AttributeValueBase* GenericObject<Base>::getValue(const std::string& name) const
{
  return m_attributes.getValue(name);
}

template <typename Base>
std::string GenericObject<Base>::getName() const
{
  return m_attributes.getValue<AttributeValueStringable<std::string>>(XObjectBase::KEY_NAME).value();
}

template <typename Base>
Poco::UUID GenericObject<Base>::getId() const
{
  return m_attributes.getValue<AttributeValueStringable<Poco::UUID>>(XObjectBase::KEY_ID).value();
}

template <typename Base>
Poco::URI GenericObject<Base>::getUri() const
{
  return m_attributes.getValue<AttributeValueStringable<Poco::URI>>(XObjectBase::KEY_URI).value();
}

template <typename Base>
Poco::SharedPtr<Poco::JSON::Object> GenericObject<Base>::toJSON(int depth) const
{
  return m_attributes.toJSON(depth);
}

template <typename Base>
Poco::SharedPtr<Poco::JSON::Object> GenericObject<Base>::toJSON(const std::vector<std::string>& names) const
{
  return m_attributes.toJSON(names);
}

// The header's extern declarations stop other files from instantiating these members, so a new
// base type needs its own line here.
template class GenericObject<XObjectBase>;
template class GenericObject<ElementBase>;
template class GenericObject<ServiceBase>;

}  // namespace Data
}  // namespace Zuno
