#pragma once
// A JSON value that no value search can read: its text cannot be made, and asking for it throws
// what a parsed answer's value never does (no Poco::Exception), as a search that gives up or
// fails on a value would. Set it as a member of an element or a change's body.

#include <stdexcept>
#include <string>
#include <typeinfo>

#include <Poco/Dynamic/VarHolder.h>

namespace Zuno {
namespace testing {

struct UnreadableValue
{
};

}  // namespace testing
}  // namespace Zuno

namespace Poco {
namespace Dynamic {

template <>
class VarHolderImpl<Zuno::testing::UnreadableValue> : public VarHolder
{
public:
  explicit VarHolderImpl(const Zuno::testing::UnreadableValue& value) : m_value(value) {}

  const std::type_info& type() const override { return typeid(Zuno::testing::UnreadableValue); }
  void convert(std::string&) const override { throw std::runtime_error("the value cannot be read"); }
  VarHolder* clone(Placeholder<VarHolder>* holder = nullptr) const override { return cloneHolder(holder, m_value); }
  const Zuno::testing::UnreadableValue& value() const { return m_value; }

private:
  Zuno::testing::UnreadableValue m_value;
};

}  // namespace Dynamic
}  // namespace Poco
