/*
 * Keeps a two-way index between attribute values and the entries, each a parent plus a database
 * id, that hold them. m_valueToEntries maps each distinct key to its entries, and m_entryToValue
 * maps each entry back to its key. update and remove keep both maps in step through unlink, and
 * find scans all keys with the key type's match. Only values whose name and type are those of the
 * indexed attribute are accepted.
 */
#include "JSONDataCache/DBData/AttributeIndex.h"

#include <algorithm>

#include <Poco/Bugcheck.h>

#include "JSONDataCache/DBData/Attribute.h"
#include "JSONDataCache/DBData/AttributeValue.h"

namespace Zuno {
namespace DBData {

template <typename T>
bool AttributeIndex<T>::isOwnValue(const AttributeValue& value) const
{
  // Name and type must both agree; an attribute of the same name but another type is refused.
  return value.getName() == m_attribute.getName() && value.getType() == m_attribute.getType();
}

template <typename T>
void AttributeIndex<T>::unlink(const Index::IndexEntry& entry, const T& key)
{
  const auto found = m_valueToEntries.find(key);
  if (found == m_valueToEntries.end())
  {
    // A missing key or entry means the two maps disagree, and that is treated as a bug rather than
    // ignored.
    poco_bugcheck();
  }
  auto& entries = found->second;
  const auto position = std::find(entries.begin(), entries.end(), entry);
  if (position == entries.end())
  {
    poco_bugcheck();
  }
  entries.erase(position);
  if (entries.empty())
  {
    // Dropping the emptied list keeps size() equal to the number of distinct values.
    m_valueToEntries.erase(found);
  }
}

template <typename T>
bool AttributeIndex<T>::update(const AttributeValue& value, const Poco::Dynamic::Var& newValue)
{
  if (!isOwnValue(value))
  {
    printLogError("Failed to update index for attribute " + m_attribute.getName() + " with value for attribute " +
                  value.getName());
    return false;
  }
  // The key is built first, so that a value it cannot take leaves the index as it was.
  T key(newValue);
  const Index::IndexEntry entry(value.getParent(), value.getDBID());
  const auto known = m_entryToValue.find(entry);
  if (known == m_entryToValue.end())
  {
    if (!m_entryToValue.emplace(entry, key).second)
    {
      printLogError("Failed to insert new entry to AttributeIndex '" + value.getName() + "'");
      return false;
    }
  }
  else
  {
    // The entry leaves its old key's list before joining the new one; re-setting the same value
    // moves it to the end of that list.
    unlink(entry, known->second);
    known->second = key;
  }
  m_valueToEntries[std::move(key)].push_back(entry);
  return true;
}

template <typename T>
bool AttributeIndex<T>::remove(const AttributeValue& value)
{
  if (!isOwnValue(value))
  {
    printLogError("Failed to remove index for attribute " + m_attribute.getName());
    return false;
  }
  const auto known = m_entryToValue.find(Index::IndexEntry(value.getParent(), value.getDBID()));
  if (known == m_entryToValue.end())
  {
    // Removing an entry that was never indexed succeeds without any change.
    return true;
  }
  unlink(known->first, known->second);
  m_entryToValue.erase(known);
  return true;
}

template <typename T>
template <typename V>
std::vector<Index::IndexEntry> AttributeIndex<T>::collect(const V& criterion) const
{
  // A full scan: matching goes by text form and by element, which the key order cannot serve.
  std::vector<Index::IndexEntry> result;
  for (const auto& indexed : m_valueToEntries)
  {
    if (indexed.first.match(criterion))
    {
      // Results come in key order and, within one key, in the order the entries were added.
      result.insert(result.end(), indexed.second.begin(), indexed.second.end());
    }
  }
  return result;
}

template <typename T>
std::vector<Index::IndexEntry> AttributeIndex<T>::find(const Command::WildcardMatcher& matcher) const
{
  return collect(matcher);
}

template <typename T>
std::vector<Index::IndexEntry> AttributeIndex<T>::find(const Poco::Dynamic::Var& value) const
{
  return collect(value);
}

// Only these two key types are built.
template class AttributeIndex<Index::SimpleValue>;
template class AttributeIndex<Index::ArrayValue>;

}  // namespace DBData
}  // namespace Zuno
