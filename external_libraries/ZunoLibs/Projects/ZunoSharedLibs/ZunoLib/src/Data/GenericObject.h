#pragma once

#include <string>
#include <utility>
#include <vector>

#include <Poco/SharedPtr.h>
#include <Poco/URI.h>
#include <Poco/UUID.h>

#include "Data/AttributeContainer.h"
#include "Data/ElementBase.h"
#include "Data/ServiceBase.h"
#include "Data/XObjectBase.h"

namespace Zuno {
namespace Data {

/// A data object over one of the bases XObjectBase (the plain object), ElementBase or
/// ServiceBase: the base's id (and names) with one attribute container owned by that id. Its
/// UUID, name and URI are the attributes "id", "name" and "uri".
///
/// A copy copies the base (the id is registered once more) and deep-copies the attributes, so
/// it shares none with its source; a move takes the attributes over. Not synchronised: one
/// thread at a time.
template <typename Base>
class GenericObject : public Base
{
public:
  /// The plain object: "id", "uri" and "name" from the arguments. A URI that is not empty
  /// and whose path lacks the UUID's text raises Poco::DataException "Invalid XObject - URI
  /// and UUID mismatch".
  GenericObject(const std::string& name, const Poco::UUID& uuid, const Poco::URI& uri, long id);
  /// The base built from baseArguments, with the given attributes.
  template <typename... BaseArguments>
  explicit GenericObject(AttributeContainer&& attributes, BaseArguments&&... baseArguments)
    : Base(std::forward<BaseArguments>(baseArguments)...), m_attributes(std::move(attributes))
  {
  }
  GenericObject(const GenericObject& other);
  GenericObject(GenericObject&& other) noexcept;
  GenericObject& operator=(const GenericObject& other);
  GenericObject& operator=(GenericObject&& other) noexcept;
  ~GenericObject() override;

  const AttributeContainer& getAttributeContainer() const { return m_attributes; }
  AttributeContainer& getAttributeContainer() { return m_attributes; }

  XObjectBase::Attributes getAttributes() const override;
  Poco::SharedPtr<AttributeBase> getAttribute(const std::string& name) const override;
  bool hasValue(const std::string& name) const override;
  std::size_t size() const override;
  const AttributeValueBase* getValue(const std::string& name) const override;
  /// The typed reads of "name", "id" and "uri": Poco::InvalidAccessException when missing
  /// or of another class.
  std::string getName() const override;
  Poco::UUID getId() const override;
  Poco::URI getUri() const override;
  Poco::SharedPtr<Poco::JSON::Object> toJSON(int depth) const override;
  Poco::SharedPtr<Poco::JSON::Object> toJSON(const std::vector<std::string>& names) const override;

protected:
  /// Checks that the URI names the UUID, then sets "id", "uri" and "name".
  void setReservedAttributes(const std::string& name, const Poco::UUID& uuid, const Poco::URI& uri);

  AttributeContainer m_attributes;
};

extern template class GenericObject<XObjectBase>;
extern template class GenericObject<ElementBase>;
extern template class GenericObject<ServiceBase>;

}  // namespace Data
}  // namespace Zuno
