#pragma once

#include <string>
#include <vector>

#include "JSONDataCache/DBData/aConstraint.h"

namespace Zuno {
namespace Command {
class UrlPath;
}
namespace DBData {

/// The element classes an object reference may point to, each given as
/// "service.resource.element".
class ConstraintOneOf : public aConstraint
{
public:
  /// One class path split into its parts, lower-cased.
  struct ElementType
  {
    std::string service;
    std::string resource;
    std::string element;
  };

  ConstraintOneOf() : aConstraint(OneOf) {}

  const std::vector<std::string>& getClasses() const { return m_classes; }
  /// A path without exactly three "."-separated parts raises Poco::BugcheckException; the
  /// entries of the paths before it stay.
  void setClasses(std::vector<std::string>&& classes);
  void setClasses(const std::vector<std::string>& classes);

  std::vector<ElementType> getAllowedReferences() const { return m_allowedReferences; }

  /// True when service and resource of the path equal, ignoring ASCII case, those of one
  /// allowed class; the element is not compared.
  bool checkUrlPath(const Command::UrlPath& path) const;

private:
  std::vector<std::string> m_classes;
  std::vector<ElementType> m_allowedReferences;
};

}  // namespace DBData
}  // namespace Zuno
