#pragma once

#include <cstdint>

namespace Zuno {
namespace DBData {

/// Root of every entry of the service database: its database id, written once.
class aDBTableEntry
{
public:
  aDBTableEntry() = default;
  virtual ~aDBTableEntry();

  std::int64_t getDBID() const { return m_dbid; }
  /// Takes the id only while none is assigned; later calls are ignored.
  void setDBID(std::int64_t dbid);

private:
  std::int64_t m_dbid = -1;
};

}  // namespace DBData
}  // namespace Zuno
