/*
 * Parses a $fields text into FilterFields and a name map, then applies that selection to rendered
 * JSON. The constructor runs parseParameter, which takes one field at a time off the front of the
 * text with a regular expression and checks its paging part. It then builds m_fieldMap from the
 * reserved names and the parsed fields. The map's string_view keys point at string literals and
 * into m_fields, so m_fields must stay unchanged. The applyFilter overloads look each member name
 * up in that map, then drop or copy the member and page the arrays of fields that carry a Paging.
 */
#include "Command/Query/FilterParameter.h"

#include <algorithm>

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/RegularExpression.h>

#include "Util/JSONTools.h"

namespace Zuno {
namespace Command {

namespace {

// Group 1: a field with its optional paging part; group 2: the paging part.
const std::string FIELD_PATTERN = "([^,\\(]+(\\(\\$offset:[0-9A-Fa-f-]+,\\$limit:[0-9-]+\\))?)";
// Group 1: the offset text; group 2: the limit text.
const std::string PAGING_PATTERN = "^\\(\\$offset:([0-9A-Fa-f-]+),\\$limit:([0-9-]+)\\)$";

// Compiled once for the process; matching a compiled expression is safe from any thread.
const Poco::RegularExpression& fieldExpression()
{
  // The third argument asks Poco to study the expression once; 0 selects no options.
  static const Poco::RegularExpression expression(FIELD_PATTERN, 0, true);
  return expression;
}

const Poco::RegularExpression& pagingExpression()
{
  static const Poco::RegularExpression expression(PAGING_PATTERN, 0, true);
  return expression;
}

// The names every selection keeps, without paging.
const FilterParameter::FieldMap& reservedFields()
{
  // The keys view string literals, which last for the whole program.
  static const FilterParameter::FieldMap fields{
    {"id", Poco::SharedPtr<Paging>()}, {"name", Poco::SharedPtr<Paging>()}, {"uri", Poco::SharedPtr<Paging>()}};
  return fields;
}

}  // namespace

FilterParameter::FilterParameter(const std::string& text)
{
  bool parsed = false;
  try
  {
    // An error Poco raises while matching counts as a text that does not parse.
    parsed = parseParameter(text, m_fields);
  }
  catch (const Poco::RegularExpressionException&)
  {
    parsed = false;
  }
  setValid(parsed);
  // The map is built even for an invalid parse, from the fields read before the failure.
  m_fieldMap = reservedFields();
  for (const FilterField& field : m_fields)
  {
    // emplace keeps the first entry for a name, so a repeated field, or one named like a reserved
    // name, does not replace the earlier entry: "id($offset:0,$limit:2)" stays without paging.
    m_fieldMap.emplace(field.getName(), field.getPaging());
  }
}

FilterParameter::~FilterParameter() = default;

void FilterParameter::applyFilter(Poco::JSON::Object& object) const
{
  for (const std::string& name : object.getNames())
  {
    // The transparent std::less<> lets find take the std::string directly, with no key built per
    // member.
    const auto field = m_fieldMap.find(name);
    if (field == m_fieldMap.end())
    {
      // Removing while looping works because the loop runs over the names getNames returned.
      object.remove(name);
      continue;
    }
    if (!field->second.isNull())
    {
      // A paged field whose value is no shared array is kept as it is.
      Poco::JSON::Array::Ptr array = object.getArray(name);
      if (!array.isNull())
      {
        field->second->applyArrayPaging(*array);
      }
    }
  }
}

void FilterParameter::applyFilter(Poco::JSON::Array& array) const
{
  for (std::size_t i = 0; i < array.size(); ++i)
  {
    // Elements that are not shared objects are passed over.
    Poco::JSON::Object::Ptr object = array.getObject(static_cast<unsigned int>(i));
    if (!object.isNull())
    {
      applyFilter(*object);
    }
  }
}

void FilterParameter::applyFilter(const Poco::JSON::Object& source, Poco::JSON::Object& target) const
{
  // Cleared first so target keeps nothing from an earlier call.
  target.clear();
  std::vector<std::string> names = source.getNames();
  // Sorted so target receives the members in name order, whatever order source holds them in.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names)
  {
    const auto field = m_fieldMap.find(name);
    if (field == m_fieldMap.end())
    {
      continue;
    }
    const Poco::Dynamic::Var& value = source.get(name);
    // Only a field with a paging whose value is an array needs a copy; every other member,
    // including an array of a field without paging, is set as the shared value.
    const Poco::JSON::Array* array = field->second.isNull() ? nullptr : Util::JSONTools::extractJsonArray(value);
    if (array == nullptr)
    {
      target.set(name, value);
      continue;
    }
    // A new array is paged, so source's array keeps all its elements.
    Poco::JSON::Array::Ptr paged(new Poco::JSON::Array(*array));
    field->second->applyArrayPaging(*paged);
    target.set(name, paged);
  }
}

bool FilterParameter::parseParameter(const std::string& text, std::vector<FilterField>& fields)
{
  // fields is cleared first, so after a false return it holds exactly the fields read before the
  // bad one.
  fields.clear();
  std::string rest = text;
  for (;;)
  {
    std::vector<std::string> captured;
    // captured holds the whole match and then the groups: count 2 is a field without paging, 3 one
    // with paging. Example: "a,b($offset:0,$limit:2)" first gives "a" (count 2), and after the
    // comma "b($offset:0,$limit:2)" with group 2 "($offset:0,$limit:2)".
    const int count = fieldExpression().split(rest, 0, captured);
    // No field left, an empty text included, ends the parse as a success.
    if (count == 0)
    {
      return true;
    }
    if (count == 2)
    {
      fields.emplace_back(captured[1]);
    }
    else if (count == 3)
    {
      std::string offset;
      std::string limit;
      if (!getPagingParts(captured[2], offset, limit))
      {
        return false;
      }
      Poco::SharedPtr<Paging> paging(new Paging(offset, limit));
      // An offset or limit that Paging does not accept makes the whole text invalid.
      if (!paging->isValid())
      {
        return false;
      }
      // The name is group 1 cut before its "(": "b($offset:0,$limit:2)" becomes "b".
      fields.emplace_back(captured[1].substr(0, captured[1].find('(')), paging);
    }
    else
    {
      return false;
    }
    // Drops the field just read, paging part included, from the front of rest.
    rest.erase(0, captured[1].size());
    if (rest.empty())
    {
      return true;
    }
    // Anything but a comma after a field fails the parse: "b($offset:0,$limit:2)x" leaves "x" and
    // returns false.
    if (!removeLeadingComma(rest))
    {
      return false;
    }
  }
}

bool FilterParameter::removeLeadingComma(std::string& text)
{
  if (text.empty())
  {
    return true;
  }
  if (text[0] == ',')
  {
    text.erase(0, 1);
    return true;
  }
  return false;
}

bool FilterParameter::getPagingParts(const std::string& pagingPart, std::string& offset, std::string& limit)
{
  std::vector<std::string> captured;
  // The pattern is anchored, so the whole part must have the paging form: hex digits and '-' for
  // the offset, digits and '-' for the limit.
  if (pagingExpression().split(pagingPart, 0, captured) != 3)
  {
    return false;
  }
  offset = captured[1];
  limit = captured[2];
  return true;
}

}  // namespace Command
}  // namespace Zuno
