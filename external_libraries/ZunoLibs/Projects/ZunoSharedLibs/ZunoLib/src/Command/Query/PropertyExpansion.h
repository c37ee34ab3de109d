#pragma once

#include <string>
#include <vector>

#include "Command/Query/ExpandParameter.h"

namespace Zuno {
namespace Command {

/// $expand with property names: the text split at ",", pieces trimmed, empty ones dropped.
/// Always valid.
class PropertyExpansion : public ExpandParameter
{
public:
  explicit PropertyExpansion(const std::string& text);
  ~PropertyExpansion() override;

  const std::vector<std::string>& getFieldsExpansion() const { return m_properties; }

  /// The object rendered with the listed properties expanded one level.
  Poco::SharedPtr<Poco::JSON::Object> apply(const Data::XObjectBase& object) const override;
  /// The objects of a listed property stay whole (their own nested objects reduced); every other
  /// object-valued property is reduced to "id", "name" and "uri".
  void apply(Poco::JSON::Object& object) const override;

private:
  std::vector<std::string> m_properties;
};

}  // namespace Command
}  // namespace Zuno
