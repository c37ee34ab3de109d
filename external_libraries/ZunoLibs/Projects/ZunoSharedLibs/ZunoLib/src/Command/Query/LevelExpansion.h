#pragma once

#include <string>

#include "Command/Query/ExpandParameter.h"

namespace Zuno {
namespace Command {

/// $expand with a level: a decimal 0 to 3; any other text leaves it invalid with level 0.
class LevelExpansion : public ExpandParameter
{
public:
  static constexpr int MAX_LEVEL = 3;

  explicit LevelExpansion(const std::string& text);
  ~LevelExpansion() override;

  int getLevel() const { return m_level; }

  /// The object rendered to the level.
  Poco::SharedPtr<Poco::JSON::Object> apply(const Data::XObjectBase& object) const override;
  /// The object's own members stay; nested objects are reduced beyond the level.
  void apply(Poco::JSON::Object& object) const override;

private:
  int m_level = 0;
};

}  // namespace Command
}  // namespace Zuno
