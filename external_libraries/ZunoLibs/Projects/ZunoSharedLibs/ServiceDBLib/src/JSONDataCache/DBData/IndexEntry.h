#pragma once

#include <cstdint>

namespace Zuno {
namespace DBData {
namespace Index {

/// One attribute value of one object in a value index: the object's and the value's
/// database ids. Ordered by object, then value.
class IndexEntry
{
public:
  IndexEntry(std::int64_t xObjId, std::int64_t valueId) : m_xObjId(xObjId), m_valueId(valueId) {}
  virtual ~IndexEntry() = default;
  IndexEntry(const IndexEntry&) = default;
  IndexEntry& operator=(const IndexEntry&) = default;

  std::int64_t getXObjId() const { return m_xObjId; }
  std::int64_t getValueId() const { return m_valueId; }

  bool operator<(const IndexEntry& other) const
  {
    return m_xObjId != other.m_xObjId ? m_xObjId < other.m_xObjId : m_valueId < other.m_valueId;
  }
  bool operator==(const IndexEntry& other) const { return m_xObjId == other.m_xObjId && m_valueId == other.m_valueId; }

private:
  std::int64_t m_xObjId;
  std::int64_t m_valueId;
};

}  // namespace Index
}  // namespace DBData
}  // namespace Zuno
