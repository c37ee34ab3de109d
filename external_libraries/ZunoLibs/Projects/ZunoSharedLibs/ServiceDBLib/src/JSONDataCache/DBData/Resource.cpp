/*
 * Copy-assigns a resource while it keeps its own service, and attaches an element only when that
 * element names this resource as its parent.
 */
#include "JSONDataCache/DBData/Resource.h"

#include <Poco/Bugcheck.h>

#include "JSONDataCache/DBData/Element.h"
#include "JSONDataCache/DBData/Service.h"

namespace Zuno {
namespace DBData {

Resource::Resource(Service& service) : m_service(service) {}

Resource::~Resource() = default;

Resource& Resource::operator=(const Resource& other)
{
  if (this != &other)
  {
    XObjectBase::operator=(other);
    m_element = other.m_element;
    m_description = other.m_description;
    m_spec = other.m_spec;
    m_endpoints = other.m_endpoints;
  }
  return *this;
}

void Resource::setElement(const Poco::SharedPtr<Element>& element)
{
  if (element.isNull())
  {
    return;
  }
  // Compared by address: the element must be built over this very object, or the bugcheck fires
  // before m_element changes.
  if (&element->getResource() != this)
  {
    poco_bugcheck_msg("Can not add element with different parent");
  }
  m_element = element;
}

}  // namespace DBData
}  // namespace Zuno
