#include "Command/Query/QueryText.h"

#include <algorithm>

#include <Poco/Exception.h>
#include <Poco/JSON/Object.h>
#include <Poco/NumberParser.h>

#include "Data/XObjectBase.h"

namespace Zuno {
namespace Command {

namespace {

// Calls visit(begin, length) for each piece between commas, blanks (ASCII white space) around it
// trimmed, that is not empty.
template <typename Visit>
void forEachListPiece(const std::string& text, const Visit& visit)
{
  const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  for (std::size_t begin = 0; begin <= text.size();)
  {
    const std::size_t end = std::min(text.find(',', begin), text.size());
    std::size_t first = begin;
    std::size_t last = end;
    while (first < last && blank(text[first]))
    {
      ++first;
    }
    while (last > first && blank(text[last - 1]))
    {
      --last;
    }
    if (first < last)
    {
      visit(first, last - first);
    }
    begin = end + 1;
  }
}

}  // namespace

std::vector<std::string> splitCommaList(const std::string& text)
{
  // Counted first, so that a list of thousands of values (a search may hold them) takes one
  // allocation and no copies.
  std::size_t count = 0;
  forEachListPiece(text, [&count](std::size_t, std::size_t) { ++count; });
  std::vector<std::string> pieces;
  pieces.reserve(count);
  forEachListPiece(text, [&](std::size_t first, std::size_t length) { pieces.emplace_back(text, first, length); });
  return pieces;
}

bool parseInteger(const std::string& text, int& value)
{
  // Poco reads a lone "-" or "+" as 0.
  if (text.find_first_of("0123456789") == std::string::npos)
  {
    return false;
  }
  return Poco::NumberParser::tryParse(text, value, ',');
}

std::string idTextOf(const Poco::JSON::Object& object)
{
  const Poco::Dynamic::Var id = object.get(Data::XObjectBase::KEY_ID);
  if (id.isEmpty())
  {
    return std::string();
  }
  try
  {
    return id.toString();
  }
  catch (const Poco::Exception&)
  {
    return std::string();
  }
}

}  // namespace Command
}  // namespace Zuno
