#pragma once

namespace Zuno {
namespace Command {

/// Root of every query criterion of a request: a criterion built from client text that does
/// not read is kept as invalid instead of throwing. Immutable after construction.
class QueryParameter
{
public:
  virtual ~QueryParameter() = default;

  bool isValid() const { return m_valid; }

protected:
  QueryParameter() = default;
  void setValid(bool valid) { m_valid = valid; }

private:
  bool m_valid = true;
};

}  // namespace Command
}  // namespace Zuno
