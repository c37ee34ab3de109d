#pragma once

#include <string>
#include <vector>

#include <Poco/Dynamic/Var.h>

#include "Command/Query/WildcardMatcher.h"

#include "JSONDataCache/DBData/IndexEntry.h"

namespace Zuno {
namespace DBData {

class Attribute;
class AttributeValue;

/// The value index of one attribute: which objects hold which value. It never looks into
/// the objects; the engine tells it every new value. The attribute is owned by the element
/// and outlives the index. Used on the data thread of the owning service only.
class IAttributeIndex
{
public:
  explicit IAttributeIndex(const Attribute& attribute) : m_attribute(attribute) {}
  virtual ~IAttributeIndex() = default;

  /// Records that value now holds newValue; false (with an error line) for a value of
  /// another attribute.
  virtual bool update(const AttributeValue& value, const Poco::Dynamic::Var& newValue) = 0;
  /// Forgets value; true also when it was never indexed.
  virtual bool remove(const AttributeValue& value) = 0;
  /// The entries whose value matches, grouped by value in key order, each group in the order
  /// of indexing. Both scan every distinct value; a search's matcher costs one pass over each.
  virtual std::vector<Index::IndexEntry> find(const Command::WildcardMatcher& matcher) const = 0;
  virtual std::vector<Index::IndexEntry> find(const Poco::Dynamic::Var& value) const = 0;

  const Attribute& getAttribute() const { return m_attribute; }

  static void printLogError(const std::string& text);

protected:
  const Attribute& m_attribute;
};

}  // namespace DBData
}  // namespace Zuno
