#include "Command/Query/PropertyExpansion.h"

#include "Command/Query/QueryText.h"

namespace Zuno {
namespace Command {

PropertyExpansion::PropertyExpansion(const std::string& text) : m_properties(splitCommaList(text))
{
}

PropertyExpansion::~PropertyExpansion() = default;

}  // namespace Command
}  // namespace Zuno
