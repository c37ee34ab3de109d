/*
 * Holds one attribute value of one parent element and changes it only through the owning
 * Attribute's conversion and checks. A scalar is converted in a copy and swapped in on success. An
 * array is collected element by element with checkAndConvert and then swapped into the ValueVector
 * the value holds. compareValues and the compare template order two values of a type: they convert
 * mixed representations first, sort null after everything else and compare arrays element by
 * element. extractArray reads an array back as a typed vector.
 */
#include "JSONDataCache/DBData/AttributeValue.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/URI.h>

#include "Logging/Log.h"

namespace Zuno {
namespace DBData {

AttributeValue::AttributeValue(std::int64_t parentId, const Poco::SharedPtr<Attribute>& attribute, std::int64_t dbId)
  : m_attribute(attribute), m_parent(parentId)
{
  // Every other method dereferences m_attribute, so construction refuses a null attribute.
  if (m_attribute.isNull())
  {
    ZUNO_LOG_ERROR << "AttributeValue needs a Attribute!" << '\n';
    throw Poco::NullPointerException("unset Attribute in AttributeValue");
  }
  setDBID(dbId);
}

AttributeValue::~AttributeValue() = default;

bool AttributeValue::convertAndCheckValue(Poco::Dynamic::Var& value) const
{
  // Passes false for allowNull, so null is never accepted here; setValue handles null before
  // calling.
  return m_attribute->checkAttributeValueContent(value, false);
}

bool AttributeValue::refuse() const
{
  ZUNO_LOG_ERROR << "Failed to set invalid value for attribute " << getName() << " ("
                 << static_cast<std::uint32_t>(getType()) << ")" << '\n';
  return false;
}

bool AttributeValue::setValue(const Poco::Dynamic::Var& value)
{
  if (value.isEmpty())
  {
    // A null value always succeeds by clearing, for arrays and scalars alike.
    clear();
    return true;
  }
  if (!isArray())
  {
    Poco::Dynamic::Var copy = value;
    if (!convertAndCheckValue(copy))
    {
      return refuse();
    }
    // Swapped in only after the check passes, so a refused value leaves the stored one intact.
    m_value.swap(copy);
    return true;
  }

  ValueVector elements;
  bool checked = false;
  const auto& held = value.type();
  // The accepted containers are a JSON array and a ValueVector, each held by pointer or by value;
  // anything else is refused. A null pointer makes checkAndConvert throw
  // Poco::NullPointerException.
  if (held == typeid(Poco::JSON::Array::Ptr))
  {
    checked = checkAndConvert(value.extract<Poco::JSON::Array::Ptr>().get(), elements, *this);
  }
  else if (held == typeid(Poco::JSON::Array))
  {
    checked = checkAndConvert(&value.extract<Poco::JSON::Array>(), elements, *this);
  }
  else if (held == typeid(ValueVectorPtr))
  {
    checked = checkAndConvert(value.extract<ValueVectorPtr>().get(), elements, *this);
  }
  else if (held == typeid(ValueVector))
  {
    checked = checkAndConvert(&value.extract<ValueVector>(), elements, *this);
  }
  else
  {
    ZUNO_LOG_ERROR << "Trying to set value with invalid type for array attribute" << '\n';
  }
  if (!checked)
  {
    // One refused element refuses the whole array; the stored elements are untouched because
    // conversion happened in the local vector.
    return refuse();
  }
  if (m_value.isEmpty())
  {
    m_value = ValueVectorPtr(new ValueVector());
  }
  // In place, so that every copy of the stored value sees the new elements.
  ValueVectorPtr stored = m_value.extract<ValueVectorPtr>();
  stored->swap(elements);
  return true;
}

bool AttributeValue::setValue(const Poco::Dynamic::Var& value, bool check)
{
  if (!check)
  {
    // An array gets a vector of its own: the store, a working copy and a caller never share
    // one, so that a stored array changes only together with its index.
    if (value.type() == typeid(ValueVectorPtr) && !value.extract<ValueVectorPtr>().isNull())
    {
      m_value = ValueVectorPtr(new ValueVector(*value.extract<ValueVectorPtr>()));
      return true;
    }
    // Any other value is stored exactly as given, without conversion or constraint checks.
    m_value = value;
    return true;
  }
  if (!setValue(value))
  {
    // Checked mode turns a refusal into an exception instead of false.
    throw Poco::RuntimeException("AttributeValue::setValue: operation failed.");
  }
  return true;
}

bool AttributeValue::appendArrayValue(const Poco::Dynamic::Var& element, bool check)
{
  if (!isArray())
  {
    ZUNO_LOG_ERROR << "Trying to append value to non-array value " << static_cast<std::uint32_t>(getType()) << "."
                   << '\n';
    return false;
  }
  if (m_value.isEmpty())
  {
    // The first append creates the vector.
    m_value = ValueVectorPtr(new ValueVector());
  }
  ValueVectorPtr stored = m_value.extract<ValueVectorPtr>();
  ValueVector& elements = *stored;
  elements.push_back(element);
  // The element is converted in place inside the vector, and on refusal pop_back restores the
  // previous elements. Unchecked appends are stored as given.
  if (check && !convertAndCheckValue(elements.back()))
  {
    elements.pop_back();
    return false;
  }
  return true;
}

Util::CompareResult AttributeValue::compareValue(const Poco::Dynamic::Var& other) const
{
  return compareValues(getType(), m_value, other);
}

Util::CompareResult AttributeValue::compareValues(AttributeType type, const Poco::Dynamic::Var& first,
                                                  const Poco::Dynamic::Var& second)
{
  switch (type)
  {
  case String:
    return compare<std::string>(type, first, second);
  case Integer:
    return compare<Poco::Int64>(type, first, second);
  case Number:
    return compare<double>(type, first, second);
  case Boolean:
    return compare<bool>(type, first, second);
  case ObjectRef:
    return compare<Poco::URI>(type, first, second);
  case IntegerUnsigned:
    return compare<Poco::UInt64>(type, first, second);
  }
  // Only a type outside the enum reaches here.
  return Util::NotComparable;
}

bool AttributeValue::operator==(const AttributeValue& other) const
{
  // Pointer identity skips the definition comparison. A NotComparable result, such as arrays of
  // different lengths, counts as unequal.
  if (m_attribute.get() != other.m_attribute.get() && !(*m_attribute == *other.m_attribute))
  {
    return false;
  }
  return compareValue(other.m_value) == Util::Equal;
}

void AttributeValue::printLogWarn(const std::string& text)
{
  ZUNO_LOG_WARNING << text << '\n';
}

template <typename T>
bool AttributeValue::extractArray(std::vector<T>& out) const
{
  // out is cleared first, so after a failed cast it holds the elements read before the failure.
  out.clear();
  if (!isArray())
  {
    printLogWarn("Failed to extract std::vector from non-array attribute value");
    return false;
  }
  if (m_value.isEmpty())
  {
    // A null array reads as an empty vector.
    return true;
  }
  const ValueVectorPtr elements = m_value.extract<ValueVectorPtr>();
  out.reserve(elements->size());
  for (const auto& element : *elements)
  {
    try
    {
      // extract does not convert: an element not held exactly as T fails with a bad cast.
      out.push_back(element.extract<T>());
    }
    catch (const Poco::BadCastException& e)
    {
      printLogWarn("Bad cast on array extraction: " + e.message());
      return false;
    }
    catch (const Poco::InvalidAccessException& e)
    {
      printLogWarn("Invalid access on array extraction: " + e.message());
      return false;
    }
  }
  return true;
}

// Only std::string is built here.
template bool AttributeValue::extractArray<std::string>(std::vector<std::string>&) const;

}  // namespace DBData

template <typename C>
bool checkAndConvert(const C* source, DBData::ValueVector& out, const DBData::AttributeValue& value)
{
  if (source == nullptr)
  {
    throw Poco::NullPointerException("Invalid array value");
  }
  out.clear();
  out.reserve(source->size());
  for (const auto& element : *source)
  {
    // Null elements are dropped with a warning rather than refusing the array, so [1, null, 2]
    // becomes [1, 2].
    if (element.isEmpty())
    {
      DBData::AttributeValue::printLogWarn("Array must not contain null values!");
      continue;
    }
    out.push_back(element);
    // The element is converted in place inside out; on refusal out holds a partial result that the
    // caller discards.
    if (!value.convertAndCheckValue(out.back()))
    {
      return false;
    }
  }
  return true;
}

template bool checkAndConvert<Poco::JSON::Array>(const Poco::JSON::Array*, DBData::ValueVector&,
                                                 const DBData::AttributeValue&);
template bool checkAndConvert<DBData::ValueVector>(const DBData::ValueVector*, DBData::ValueVector&,
                                                   const DBData::AttributeValue&);

namespace {

template <typename T>
bool lessThan(const T& a, const T& b)
{
  return a < b;
}

// References name their element by path; scheme, host, port, query and fragment do not count.
template <>
bool lessThan<Poco::URI>(const Poco::URI& a, const Poco::URI& b)
{
  return a.getPath() < b.getPath();
}

}  // namespace

template <typename T>
Util::CompareResult compare(DBData::AttributeType type, const Poco::Dynamic::Var& first, const Poco::Dynamic::Var& second)
{
  if (first.isEmpty())
  {
    // Null sorts after any value: (null, 5) is Greater and (5, null) is Less; two nulls are Equal.
    return second.isEmpty() ? Util::Equal : Util::Greater;
  }
  if (second.isEmpty())
  {
    return Util::Less;
  }
  // The same object is equal without extracting anything.
  if (&first == &second)
  {
    return Util::Equal;
  }
  const bool firstIsArray = first.type() == typeid(DBData::ValueVectorPtr);
  const bool secondIsArray = second.type() == typeid(DBData::ValueVectorPtr);
  if (!firstIsArray && !secondIsArray)
  {
    if (first.type() == typeid(T) && second.type() == typeid(T))
    {
      const T& a = first.extract<T>();
      const T& b = second.extract<T>();
      if (lessThan(a, b))
      {
        return Util::Less;
      }
      return lessThan(b, a) ? Util::Greater : Util::Equal;
    }
    // Mixed representations are converted in copies. For example, Integer comparing Int64 5 with
    // "5" converts the text to 5 and gives Equal. Text that does not parse makes convertValue
    // throw Poco::RuntimeException out of compare.
    Poco::Dynamic::Var a = first;
    Poco::Dynamic::Var b = second;
    DBData::Attribute::convertValue(type, a);
    DBData::Attribute::convertValue(type, b);
    if (a.type() != typeid(T) || b.type() != typeid(T))
    {
      // Only a type that does not belong to T gets here; comparing again would not end.
      return Util::NotComparable;
    }
    return compare<T>(type, a, b);
  }
  if (firstIsArray && secondIsArray)
  {
    const auto& a = first.extract<DBData::ValueVectorPtr>();
    const auto& b = second.extract<DBData::ValueVectorPtr>();
    if (a.get() == b.get())
    {
      return Util::Equal;
    }
    if (a.isNull())
    {
      return Util::Greater;
    }
    if (b.isNull())
    {
      return Util::Less;
    }
    // Lengths must match: [1] against [1, 2] is NotComparable, not Less.
    if (a->size() != b->size())
    {
      return Util::NotComparable;
    }
    for (std::size_t i = 0; i < a->size(); ++i)
    {
      // Elements compare in order and the first difference decides, e.g. [1, 3] against [1, 2] is
      // Greater.
      const Util::CompareResult result = compare<T>(type, (*a)[i], (*b)[i]);
      if (result != Util::Equal)
      {
        return result;
      }
    }
    return Util::Equal;
  }
  DBData::AttributeValue::printLogWarn("DBData::AttributeValue: Can not compare single value with array of values");
  return Util::NotComparable;
}

// Instantiated for the six element types compareValues dispatches to.
template Util::CompareResult compare<bool>(DBData::AttributeType, const Poco::Dynamic::Var&, const Poco::Dynamic::Var&);
template Util::CompareResult compare<Poco::Int64>(DBData::AttributeType, const Poco::Dynamic::Var&,
                                                  const Poco::Dynamic::Var&);
template Util::CompareResult compare<Poco::UInt64>(DBData::AttributeType, const Poco::Dynamic::Var&,
                                                   const Poco::Dynamic::Var&);
template Util::CompareResult compare<double>(DBData::AttributeType, const Poco::Dynamic::Var&, const Poco::Dynamic::Var&);
template Util::CompareResult compare<std::string>(DBData::AttributeType, const Poco::Dynamic::Var&,
                                                  const Poco::Dynamic::Var&);
template Util::CompareResult compare<Poco::URI>(DBData::AttributeType, const Poco::Dynamic::Var&,
                                                const Poco::Dynamic::Var&);

}  // namespace Zuno
