#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <Poco/Dynamic/Var.h>
#include <Poco/SharedPtr.h>

#include "JSONDataCache/DBData/Attribute.h"
#include "JSONDataCache/DBData/CompareResult.h"
#include "JSONDataCache/DBData/aDBTableEntry.h"

namespace Zuno {
namespace DBData {

/// The elements of an array value. An array value holds one such vector by shared pointer:
/// copies of its Var share it, and checked writes and appends replace its contents in place.
/// An unchecked write takes a vector of its own, so that no two values (the store's and a
/// working copy's, or a value and its writer) ever share one.
using ValueVector = std::vector<Poco::Dynamic::Var>;
using ValueVectorPtr = Poco::SharedPtr<ValueVector>;

/// The value of one attribute in one object. Every write goes through it: a checked write
/// converts and checks against the attribute and stores only what passes; an unchecked
/// write stores a value checked before. Used on the data thread of the owning service.
class AttributeValue : public aDBTableEntry
{
public:
  /// A null attribute raises Poco::NullPointerException.
  AttributeValue(std::int64_t parentId, const Poco::SharedPtr<Attribute>& attribute, std::int64_t dbId);
  ~AttributeValue() override;

  const std::string& getName() const { return m_attribute->getName(); }
  AttributeType getType() const { return m_attribute->getType(); }
  bool isArray() const { return m_attribute->isArray(); }
  const Poco::SharedPtr<Attribute>& getAttribute() const { return m_attribute; }
  std::int64_t getParent() const { return m_parent; }

  Poco::Dynamic::Var& getValue() { return m_value; }
  const Poco::Dynamic::Var& getValue() const { return m_value; }
  void clear() { m_value.clear(); }

  void convertValue(Poco::Dynamic::Var& value) const { m_attribute->convertValue(value); }
  /// Converts in place and checks against the first constraint; null is refused.
  bool convertAndCheckValue(Poco::Dynamic::Var& value) const;

  /// The checked write: null clears; a refused value leaves the stored one and gives false.
  bool setValue(const Poco::Dynamic::Var& value);
  /// Unchecked (check false): stores the value as it is, an array as a copy of its vector.
  /// Checked: a refusal raises Poco::RuntimeException.
  bool setValue(const Poco::Dynamic::Var& value, bool check);
  /// Appends one element to an array value; with check, a refused element is removed again.
  bool appendArrayValue(const Poco::Dynamic::Var& element, bool check);

  Util::CompareResult compareValue(const Poco::Dynamic::Var& other) const;
  static Util::CompareResult compareValues(AttributeType type, const Poco::Dynamic::Var& first,
                                           const Poco::Dynamic::Var& second);

  /// Equal attributes (name, type, array flag) and values that compare Equal.
  bool operator==(const AttributeValue& other) const;

  static void printLogWarn(const std::string& text);

  /// The elements of an array value as T, without conversion; false (with a warning) for a
  /// single-valued attribute or an element of another kind. Instantiated for std::string.
  template <typename T>
  bool extractArray(std::vector<T>& out) const;

private:
  bool refuse() const;

  Poco::SharedPtr<Attribute> m_attribute;
  std::int64_t m_parent;
  Poco::Dynamic::Var m_value;
};

}  // namespace DBData

/// Copies the non-null elements of source into out, each converted and checked by value's
/// attribute; false at the first refused element. A null source raises
/// Poco::NullPointerException. Instantiated for Poco::JSON::Array and ValueVector.
template <typename C>
bool checkAndConvert(const C* source, DBData::ValueVector& out, const DBData::AttributeValue& value);

/// Compares two values of an attribute type held as T, converting copies where they hold
/// another type. Instantiated for bool, Poco::Int64, Poco::UInt64, double, std::string and
/// Poco::URI (compared by path).
template <typename T>
Util::CompareResult compare(DBData::AttributeType type, const Poco::Dynamic::Var& first, const Poco::Dynamic::Var& second);

}  // namespace Zuno
