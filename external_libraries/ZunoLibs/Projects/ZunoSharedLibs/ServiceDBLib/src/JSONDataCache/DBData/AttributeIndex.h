#pragma once

#include <map>
#include <vector>

#include "JSONDataCache/DBData/ArrayValue.h"
#include "JSONDataCache/DBData/IAttributeIndex.h"
#include "JSONDataCache/DBData/IndexEntry.h"
#include "JSONDataCache/DBData/SimpleValue.h"

namespace Zuno {
namespace DBData {

/// The value index over keys T (Index::SimpleValue or Index::ArrayValue). Every indexed entry
/// is in exactly one list of valueToEntries, the list of its value in entryToValue; no list
/// is empty.
template <typename T>
class AttributeIndex : public IAttributeIndex
{
public:
  explicit AttributeIndex(const Attribute& attribute) : IAttributeIndex(attribute) {}

  bool update(const AttributeValue& value, const Poco::Dynamic::Var& newValue) override;
  bool remove(const AttributeValue& value) override;
  std::vector<Index::IndexEntry> find(const Command::WildcardMatcher& matcher) const override;
  std::vector<Index::IndexEntry> find(const Poco::Dynamic::Var& value) const override;

  /// The distinct values indexed, in key order.
  std::size_t size() const { return m_valueToEntries.size(); }

private:
  bool isOwnValue(const AttributeValue& value) const;
  void unlink(const Index::IndexEntry& entry, const T& key);
  template <typename V>
  std::vector<Index::IndexEntry> collect(const V& criterion) const;

  std::map<T, std::vector<Index::IndexEntry>> m_valueToEntries;
  std::map<Index::IndexEntry, T> m_entryToValue;
};

extern template class AttributeIndex<Index::SimpleValue>;
extern template class AttributeIndex<Index::ArrayValue>;

}  // namespace DBData
}  // namespace Zuno
