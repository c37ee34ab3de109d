/*
 * Stores a field name and its optional paging; the paging pointer is shared with its creator.
 */
#include "Command/Query/FilterField.h"

namespace Zuno {
namespace Command {

FilterField::FilterField(const std::string& name) : m_name(name)
{
}

FilterField::FilterField(const std::string& name, const Poco::SharedPtr<Paging>& paging) : m_name(name), m_paging(paging)
{
}

}  // namespace Command
}  // namespace Zuno
