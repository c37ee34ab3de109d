/*
 * Parses a $expand level from text and applies it, either when rendering a data object or to an
 * already built JSON object.
 */
#include "Command/Query/LevelExpansion.h"

#include <Poco/JSON/Object.h>

#include "Command/Query/QueryText.h"
#include "Data/XObjectBase.h"

namespace Zuno {
namespace Command {

LevelExpansion::LevelExpansion(const std::string& text)
{
  int level = 0;
  // Example: "2" gives level 2, while "4", "-1" and "x" all give an invalid expansion at level 0.
  const bool valid = parseInteger(text, level) && level >= 0 && level <= MAX_LEVEL;
  setValid(valid);
  m_level = valid ? level : 0;
}

LevelExpansion::~LevelExpansion() = default;

Poco::SharedPtr<Poco::JSON::Object> LevelExpansion::apply(const Data::XObjectBase& object) const
{
  // The data object renders itself to the level.
  return object.toJSON(m_level);
}

void LevelExpansion::apply(Poco::JSON::Object& object) const
{
  // expandObject from QueryText does the reduction of an existing object in place.
  expandObject(object, m_level);
}

}  // namespace Command
}  // namespace Zuno
