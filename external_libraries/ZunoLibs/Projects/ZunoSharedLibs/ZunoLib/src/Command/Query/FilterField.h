#pragma once

#include <string>

#include <Poco/SharedPtr.h>

#include "Command/Query/Paging.h"

namespace Zuno {
namespace Command {

/// One member named in $fields, with the paging of its own that windows an array value.
class FilterField
{
public:
  explicit FilterField(const std::string& name);
  FilterField(const std::string& name, const Poco::SharedPtr<Paging>& paging);

  const std::string& getName() const { return m_name; }
  /// Empty when the field has no paging of its own.
  Poco::SharedPtr<Paging> getPaging() const { return m_paging; }
  void getPaging(Poco::SharedPtr<Paging>& paging) const { paging = m_paging; }

private:
  std::string m_name;
  Poco::SharedPtr<Paging> m_paging;
};

}  // namespace Command
}  // namespace Zuno
