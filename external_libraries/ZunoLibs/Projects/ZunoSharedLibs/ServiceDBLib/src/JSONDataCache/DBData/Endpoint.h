#pragma once

#include <string>
#include <vector>

#include <Poco/JSON/Object.h>
#include <Poco/SharedPtr.h>

namespace Zuno {
namespace DBData {

class Attribute;

/// One access rule of a resource or element: what a client may do, about one attribute or,
/// without attribute, about the whole resource or element.
class Endpoint
{
public:
  bool isGet() const { return m_allowGet; }
  bool isPost() const { return m_allowPost; }
  bool isDelete() const { return m_allowDelete; }
  /// The attribute must be present in every write.
  bool isRequired() const { return m_required; }
  bool isGlobal() const { return m_attribute.isNull(); }
  void setGet(bool allow) { m_allowGet = allow; }
  void setPost(bool allow) { m_allowPost = allow; }
  void setDelete(bool allow) { m_allowDelete = allow; }
  void setRequired(bool required) { m_required = required; }
  const Poco::SharedPtr<Attribute>& getAttribute() const { return m_attribute; }
  Poco::SharedPtr<Attribute>& getAttribute() { return m_attribute; }
  void setAttribute(const Poco::SharedPtr<Attribute>& attribute) { m_attribute = attribute; }

  /// Only a global rule allows reading.
  static bool checkGetAllowed(const std::vector<Endpoint>& endpoints);
  /// Whether a write of the named attributes is allowed: a global rule, or an attribute rule
  /// for every name. On refusal, missingRequired or forbidden tells why (an empty rule list
  /// refuses with neither, silently).
  static bool checkPostAllowed(const std::vector<Endpoint>& endpoints, const std::vector<std::string>& names,
                               bool& missingRequired, bool& forbidden);
  static bool checkPostAllowed(const std::vector<Endpoint>& endpoints, const Poco::JSON::Object& body,
                               bool& missingRequired, bool& forbidden);
  /// Without names: deletion of the whole element, which needs a global rule; with names, an
  /// attribute rule for every name.
  static bool checkDeleteAllowed(const std::vector<Endpoint>& endpoints, const std::vector<std::string>& names);

private:
  bool m_allowGet = false;
  bool m_allowPost = false;
  bool m_allowDelete = false;
  bool m_required = false;
  Poco::SharedPtr<Attribute> m_attribute;
};

}  // namespace DBData
}  // namespace Zuno
