#include "Http/Header.h"

#include <Poco/NumberParser.h>
#include <Poco/String.h>

#include "Logging/Log.h"

namespace Zuno {
namespace Net {

const std::string Header::FIELD_REQUEST_ORIGIN = "Origin";
const std::string Header::FIELD_REQUEST_METHOD = "Access-Control-Request-Method";
const std::string Header::FIELD_REQUEST_HEADER = "Access-Control-Request-Headers";
const std::string Header::FIELD_RESPONSE_ALLOW_ORIGIN = "Access-Control-Allow-Origin";
const std::string Header::FIELD_RESPONSE_ALLOW_METHODS = "Access-Control-Allow-Methods";
const std::string Header::FIELD_RESPONSE_ALLOW_HEADERS = "Access-Control-Allow-Headers";
const std::string Header::FIELD_RESPONSE_EXPOSE_HEADERS = "Access-Control-Expose-Headers";
const std::string Header::FIELD_RESPONSE_ALLOW_CREDETIALS = "Access-Control-Allow-Credentials";
const std::string Header::FIELD_REQUEST_IF_NONE_MATCH = "If-None-Match";
const std::string Header::FIELD_RESPONSE_ETAG = "ETag";
const std::string Header::REDACTED = "<redacted>";

namespace {

bool isConfidential(const std::string& name)
{
  static const char* const confidential[] = {"Authorization", "Cookie", "Proxy-Authorization"};
  for (const char* field : confidential)
  {
    if (Poco::icompare(name, field) == 0)
    {
      return true;
    }
  }
  return false;
}

const char* const JSON_BLANKS = " \t\r\n";

/// One past the closing quote of the JSON string whose opening quote is at begin; the text's
/// end when it does not close.
std::string::size_type stringEnd(const std::string& text, std::string::size_type begin)
{
  for (std::string::size_type i = begin + 1; i < text.size(); ++i)
  {
    if (text[i] == '\\')
    {
      ++i;
    }
    else if (text[i] == '"')
    {
      return i + 1;
    }
  }
  return text.size();
}

/// The text of the JSON string between the quotes at begin and end - 1, its escapes decoded as
/// a JSON parser decodes them, so that a name spelt with escapes ("\u0041uthorization") is the
/// name it stands for. A character beyond ASCII stays a mark that no confidential name holds; an
/// escape no parser knows stands for the character after the backslash, so that a text a parser
/// refuses is still judged by the name it spells.
std::string decodedString(const std::string& text, std::string::size_type begin, std::string::size_type end)
{
  std::string decoded;
  for (std::string::size_type i = begin + 1; i + 1 < end; ++i)
  {
    if (text[i] != '\\' || i + 2 >= end)
    {
      decoded += text[i];
      continue;
    }
    const char escaped = text[++i];
    unsigned code = 0;
    if (escaped == 'u' && i + 5 < end && Poco::NumberParser::tryParseHex(text.substr(i + 1, 4), code))
    {
      decoded += code < 0x80 ? static_cast<char>(code) : '\x7f';
      i += 4;
    }
    else
    {
      decoded += escaped;
    }
  }
  return decoded;
}

/// One past the JSON value that starts at begin: a string, an object or array with all it
/// holds, or a scalar.
std::string::size_type valueEnd(const std::string& text, std::string::size_type begin)
{
  if (text[begin] == '"')
  {
    return stringEnd(text, begin);
  }
  if (text[begin] != '{' && text[begin] != '[')
  {
    const std::string::size_type end = text.find_first_of(",}] \t\r\n", begin);
    return end == std::string::npos ? text.size() : end;
  }
  int depth = 0;
  for (std::string::size_type i = begin; i < text.size(); ++i)
  {
    const char c = text[i];
    if (c == '"')
    {
      i = stringEnd(text, i) - 1;
    }
    else if (c == '{' || c == '[')
    {
      ++depth;
    }
    else if ((c == '}' || c == ']') && --depth == 0)
    {
      return i + 1;
    }
  }
  return text.size();
}

/// The JSON text with the values of confidential members replaced by the mark.
std::string masked(const std::string& text)
{
  std::string result;
  std::string::size_type copied = 0;
  std::string::size_type position = text.find('"');
  while (position != std::string::npos)
  {
    const std::string::size_type end = stringEnd(text, position);
    const std::string::size_type colon = text.find_first_not_of(JSON_BLANKS, end);
    if (colon != std::string::npos && text[colon] == ':' && end - position >= 2 &&
        isConfidential(decodedString(text, position, end)))
    {
      const std::string::size_type value = text.find_first_not_of(JSON_BLANKS, colon + 1);
      if (value == std::string::npos)
      {
        break;
      }
      result.append(text, copied, value - copied);
      result += "\"" + Header::REDACTED + "\"";
      copied = valueEnd(text, value);
      position = text.find('"', copied);
      continue;
    }
    position = end < text.size() ? text.find('"', end) : std::string::npos;
  }
  result.append(text, copied, std::string::npos);
  return result;
}

}  // namespace

const std::string& Header::loggableValue(const std::string& name, const std::string& value)
{
  return isConfidential(name) ? REDACTED : value;
}

std::string Header::loggableJsonText(const std::string& text)
{
  return Logging::clientText(text, &masked);
}

}  // namespace Net
}  // namespace Zuno
