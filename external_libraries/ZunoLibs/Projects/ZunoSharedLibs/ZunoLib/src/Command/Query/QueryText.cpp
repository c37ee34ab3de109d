#include "Command/Query/QueryText.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Object.h>
#include <Poco/NumberParser.h>
#include <Poco/StringTokenizer.h>

#include "Data/XObjectBase.h"

namespace Zuno {
namespace Command {

std::vector<std::string> splitCommaList(const std::string& text)
{
  const Poco::StringTokenizer tokens(text, ",", Poco::StringTokenizer::TOK_IGNORE_EMPTY | Poco::StringTokenizer::TOK_TRIM);
  return std::vector<std::string>(tokens.begin(), tokens.end());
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
