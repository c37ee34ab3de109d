#include "Command/Query/LevelExpansion.h"

#include "Command/Query/QueryText.h"

namespace Zuno {
namespace Command {

LevelExpansion::LevelExpansion(const std::string& text)
{
  int level = 0;
  const bool valid = parseInteger(text, level) && level >= 0 && level <= MAX_LEVEL;
  setValid(valid);
  m_level = valid ? level : 0;
}

LevelExpansion::~LevelExpansion() = default;

}  // namespace Command
}  // namespace Zuno
