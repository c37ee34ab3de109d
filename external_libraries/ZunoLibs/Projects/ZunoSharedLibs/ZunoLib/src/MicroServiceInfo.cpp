/*
 * Keeps one service's registry record as typed attributes in the inherited container and converts
 * it to and from the registry's JSON. The constructors start from an empty container with object
 * id -1 and then fill it. They always set the three text arrays, so their getters find them.
 * FromJson makes such an empty record and fills it through fromJSON. That path sets the privilege
 * and category arrays only when the JSON carries a non-empty array, so their getters throw on a
 * record without them. The reserved id, uri and name go straight into the container, and every
 * other field goes through its setter.
 */
#include "MicroServiceInfo.h"

#include <typeinfo>
#include <utility>

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSONString.h>
#include <Poco/Types.h>

#include "Data/AttributeValueScalars.h"
#include "Data/AttributeValueStringable.h"
#include "Logging/Log.h"

namespace Zuno {

using Data::AttributeValueInteger;
using Data::ServiceBase;
using Data::XObjectBase;
using Text = Data::AttributeValueStringable<std::string>;
using UuidValue = Data::AttributeValueStringable<Poco::UUID>;
using UriValue = Data::AttributeValueStringable<Poco::URI>;

namespace {

// Copies each element's text out of the attribute array in order; an empty array gives an empty
// vector.
std::vector<std::string> textsOf(const MicroServiceInfo::TextArray& array)
{
  std::vector<std::string> texts;
  texts.reserve(array.size());
  for (const auto& element : array.value())
  {
    texts.push_back(element.value());
  }
  return texts;
}

// The texts of a registry array: none for a missing or empty array or one whose first element
// is no text; otherwise every element as text (a null element cannot be converted).
std::vector<std::string> readTexts(const Poco::JSON::Array::Ptr& array)
{
  std::vector<std::string> texts;
  if (array.isNull() || array->size() == 0 || !array->get(0).isString())
  {
    return texts;
  }
  texts.reserve(array->size());
  for (std::size_t i = 0; i < array->size(); ++i)
  {
    texts.push_back(array->get(static_cast<unsigned>(i)).convert<std::string>());
  }
  return texts;
}

}  // namespace

// The container is made with the same id as the object, so it is the parent that later attributes
// are tied to.
MicroServiceInfo::MicroServiceInfo(long id) : GenericObject(Data::AttributeContainer(id), id) {}

MicroServiceInfo::MicroServiceInfo(const Poco::UUID& id, const Poco::URI& uri, const std::string& name,
                                   unsigned short port, const std::string& description)
  : MicroServiceInfo(-1L)
{
  // The reserved attributes go first; the three arrays are set empty so that getPrivileges,
  // getServiceCategories and getVersions find them instead of throwing.
  setReservedAttributes(name, id, uri);
  setPort(port);
  setDescription(description);
  setPrivileges(TextArray(std::vector<Text>()));
  setServiceCategories(TextArray(std::vector<Text>()));
  setVersions(TextArray(std::vector<Text>()));
}

MicroServiceInfo::MicroServiceInfo(const ServiceBase& service) : MicroServiceInfo(-1L)
{
  if (service.hasValue(XObjectBase::KEY_ID))
  {
    m_attributes.setValue(XObjectBase::KEY_ID, UuidValue(service.getId()));
  }
  if (service.hasValue(XObjectBase::KEY_URI))
  {
    m_attributes.setValue(XObjectBase::KEY_URI, UriValue(service.getUri()));
  }
  // The name is set even when the service has none stored, taking whatever the service's getName
  // returns.
  m_attributes.setValue(XObjectBase::KEY_NAME, Text(service.getName()));
  setPort(service.getPort());
  setDescription(service.getDescription());
  setPrivileges(TextArray(service.getPrivileges()));
  setServiceCategories(TextArray(service.getServiceCategories()));
  setVersions(TextArray(service.getVersions()));
}

// Defaulted, so the cached specification text is copied or moved together with the attributes.
MicroServiceInfo::MicroServiceInfo(const MicroServiceInfo& other) = default;
MicroServiceInfo::MicroServiceInfo(MicroServiceInfo&& other) noexcept = default;
MicroServiceInfo& MicroServiceInfo::operator=(const MicroServiceInfo& other) = default;
MicroServiceInfo& MicroServiceInfo::operator=(MicroServiceInfo&& other) noexcept = default;
MicroServiceInfo::~MicroServiceInfo() = default;

const MicroServiceInfo::TextArray& MicroServiceInfo::textArray(const std::string& key) const
{
  // Checked here so a missing array raises this lowercase message; an array stored under another
  // class still raises the container's own "Invalid type for attribute ..." error from the typed
  // read.
  if (m_attributes.getValue(key) == nullptr)
  {
    throw Poco::InvalidAccessException("attribute " + key + " is not set");
  }
  return m_attributes.getValue<TextArray>(key);
}

std::vector<std::string> MicroServiceInfo::getPrivileges() const
{
  return textsOf(getPrivilegesAttribute());
}

std::vector<std::string> MicroServiceInfo::getServiceCategories() const
{
  return textsOf(getServiceCategoriesAttribute());
}

std::vector<std::string> MicroServiceInfo::getVersions() const
{
  return textsOf(textArray(ServiceBase::KEY_VERSIONS));
}

const MicroServiceInfo::TextArray& MicroServiceInfo::getPrivilegesAttribute() const
{
  return textArray(ServiceBase::KEY_PRIVILEGES);
}

const MicroServiceInfo::TextArray& MicroServiceInfo::getServiceCategoriesAttribute() const
{
  return textArray(ServiceBase::KEY_SERVICE_CATEGORIES);
}

// Unlike the two getters above, this returns a copy of the array, not a reference into the
// container.
MicroServiceInfo::TextArray MicroServiceInfo::getVersionsAttribute() const
{
  return textArray(ServiceBase::KEY_VERSIONS);
}

std::string MicroServiceInfo::getDescription() const
{
  // Without this check the typed read would throw "Attribute description is not set".
  if (m_attributes.getValue(ServiceBase::KEY_DESCRIPTION) == nullptr)
  {
    return std::string();
  }
  return m_attributes.getValue<Text>(ServiceBase::KEY_DESCRIPTION).value();
}

std::uint32_t MicroServiceInfo::getPort() const
{
  // setPort stores the port widened to long, so the cast returns the stored value unchanged, e.g.
  // 8080 goes in and comes back as 8080.
  return static_cast<std::uint32_t>(m_attributes.getValue<AttributeValueInteger>(ServiceBase::KEY_PORT).value());
}

std::string MicroServiceInfo::getSpecification() const
{
  // An empty cache means the text has not been built yet; once built it is never empty, because it
  // always holds the braces and keys.
  if (m_specification.empty())
  {
    // Escaped, so that a quote in a name or description cannot break the text.
    m_specification = "{\"name\": " + Poco::toJSON(getName()) + ",\"description\": " + Poco::toJSON(getDescription()) +
                      ",\"resources\": {}}";
  }
  return m_specification;
}

void MicroServiceInfo::updateServiceId(const Poco::UUID& id)
{
  m_attributes.setValue(XObjectBase::KEY_ID, UuidValue(id));
  m_attributes.setValue(XObjectBase::KEY_URI, UriValue(Poco::URI("/" + id.toString())));
}

std::vector<std::string> MicroServiceInfo::getResources() const
{
  return {};
}

void MicroServiceInfo::setDescription(const std::string& description)
{
  m_attributes.setValue(ServiceBase::KEY_DESCRIPTION, Text(description));
}

void MicroServiceInfo::setPort(unsigned int port)
{
  // Stored as a signed integer attribute; getPort casts it back to 32 bits.
  m_attributes.setValue(ServiceBase::KEY_PORT, AttributeValueInteger(static_cast<long>(port)));
}

void MicroServiceInfo::setPrivileges(const TextArray& privileges)
{
  // setValue refuses a value of another class already stored under the key by throwing, so these
  // setters expect the key to hold a text array or nothing.
  m_attributes.setValue(ServiceBase::KEY_PRIVILEGES, privileges);
}

void MicroServiceInfo::setPrivileges(TextArray&& privileges)
{
  m_attributes.setValue(ServiceBase::KEY_PRIVILEGES, std::move(privileges));
}

void MicroServiceInfo::setServiceCategories(const TextArray& categories)
{
  m_attributes.setValue(ServiceBase::KEY_SERVICE_CATEGORIES, categories);
}

void MicroServiceInfo::setServiceCategories(TextArray&& categories)
{
  m_attributes.setValue(ServiceBase::KEY_SERVICE_CATEGORIES, std::move(categories));
}

void MicroServiceInfo::setVersions(const TextArray& versions)
{
  m_attributes.setValue(ServiceBase::KEY_VERSIONS, versions);
}

void MicroServiceInfo::setVersions(TextArray&& versions)
{
  m_attributes.setValue(ServiceBase::KEY_VERSIONS, std::move(versions));
}

bool MicroServiceInfo::fromJSON(const Poco::SharedPtr<Poco::JSON::Object>& json)
{
  if (json.isNull())
  {
    return false;
  }
  // A missing key yields an empty value whose conversion throws, which makes "name", "description"
  // and "port" required.
  m_attributes.setValue(XObjectBase::KEY_NAME, Text(json->get(XObjectBase::KEY_NAME).convert<std::string>()));
  setDescription(json->get(ServiceBase::KEY_DESCRIPTION).convert<std::string>());
  const Poco::Dynamic::Var port = json->get(ServiceBase::KEY_PORT);
  // Reads the value directly when it is already a UInt32; any other type, such as a port the
  // parser read as a signed integer, goes through convert, which rejects values outside UInt32's
  // range.
  setPort(port.type() == typeid(Poco::UInt32) ? port.extract<Poco::UInt32>() : port.convert<Poco::UInt32>());
  if (json->has(XObjectBase::KEY_ID))
  {
    m_attributes.setValue(XObjectBase::KEY_ID, UuidValue(Poco::UUID(json->get(XObjectBase::KEY_ID).convert<std::string>())));
  }
  if (json->has(XObjectBase::KEY_URI))
  {
    m_attributes.setValue(XObjectBase::KEY_URI, UriValue(Poco::URI(json->get(XObjectBase::KEY_URI).convert<std::string>())));
  }
  const Poco::JSON::Array::Ptr privileges = json->getArray(ServiceBase::KEY_PRIVILEGES);
  // A missing or empty array leaves the attribute as it was; on FromJson's fresh record that means
  // unset.
  if (!privileges.isNull() && privileges->size() != 0)
  {
    setPrivileges(TextArray(readTexts(privileges)));
  }
  const Poco::JSON::Array::Ptr categories = json->getArray(ServiceBase::KEY_SERVICE_CATEGORIES);
  if (!categories.isNull() && categories->size() != 0)
  {
    setServiceCategories(TextArray(readTexts(categories)));
  }
  // Always set: without an array, readTexts returns an empty list and the record gets an empty
  // versions array.
  setVersions(TextArray(readTexts(json->getArray(ServiceBase::KEY_VERSIONS))));
  return true;
}

std::unique_ptr<MicroServiceInfo> MicroServiceInfo::FromJson(const Poco::SharedPtr<Poco::JSON::Object>& json)
{
  if (json.isNull())
  {
    return nullptr;
  }
  // A fresh record, so fields the JSON leaves out stay unset rather than keeping old values.
  auto record = std::make_unique<MicroServiceInfo>(-1L);
  // Poco exceptions derive from std::exception, so a failed conversion anywhere in fromJSON is
  // caught here, and the partly filled record is dropped when the function returns null.
  try
  {
    if (record->fromJSON(json))
    {
      return record;
    }
  }
  catch (const std::exception& exception)
  {
    ZUNO_LOG_ERROR << "Invalid JSON object for MicroServiceInfo - " << exception.what() << '\n';
  }
  return nullptr;
}

}  // namespace Zuno
