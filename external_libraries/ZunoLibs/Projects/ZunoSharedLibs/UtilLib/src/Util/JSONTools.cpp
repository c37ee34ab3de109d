/*
 * Recognises JSON arrays and objects held in Poco dynamic values, either by value or by Ptr,
 * through one template. It also parses text into an object, builds objects and arrays, and turns
 * the line breaks of a certificate value into '#' and back. The extract functions are built on the
 * test functions. Every addJsonArray overload forwards to the addAsJsonArray template. Both
 * certificate functions rely on replaceStringInString. No state is shared; the constants only name
 * the patterns.
 */
#include "Util/JSONTools.h"

#include <Poco/Exception.h>
#include <Poco/JSON/JSONException.h>
#include <Poco/JSON/ParseHandler.h>
#include <Poco/JSON/Parser.h>

namespace Zuno {
namespace Util {

namespace {
const std::string LINE_BREAK = "\r\n";
const std::string LINE_FEED = "\n";
const std::string ESCAPE_MARK = "#";
const std::string CERTIFICATE_KEY = "certificate";
const char QUOTE = '"';

// Checks the exact held type: first the JSON class itself, then its Ptr. Any other type, such as a
// string holding JSON text, gives false and leaves *out untouched.
template <typename Json>
bool testJson(const Poco::Dynamic::Var& value, const Json** out)
{
  const Json* found = nullptr;
  if (value.type() == typeid(Json))
  {
    found = &value.extract<Json>();
  }
  else if (value.type() == typeid(typename Json::Ptr))
  {
    // An empty Ptr yields null here, yet the function still returns true, so callers must check
    // the pointer as well as the result.
    found = value.extract<typename Json::Ptr>().get();
  }
  else
  {
    return false;
  }
  if (out != nullptr)
  {
    *out = found;
  }
  return true;
}
}  // namespace

bool JSONTools::testJsonArray(const Poco::Dynamic::Var& value, const Poco::JSON::Array** out)
{
  return testJson(value, out);
}

bool JSONTools::testJsonObject(const Poco::Dynamic::Var& value, const Poco::JSON::Object** out)
{
  return testJson(value, out);
}

const Poco::JSON::Array* JSONTools::extractJsonArray(const Poco::Dynamic::Var& value)
{
  const Poco::JSON::Array* array = nullptr;
  // A false result leaves array null, so both a non-array and an empty Ptr come back as null.
  return testJsonArray(value, &array) ? array : nullptr;
}

const Poco::JSON::Object* JSONTools::extractJsonObject(const Poco::Dynamic::Var& value)
{
  const Poco::JSON::Object* object = nullptr;
  return testJsonObject(value, &object) ? object : nullptr;
}

bool JSONTools::parseJSONString(const std::string& text, Poco::JSON::Object::Ptr& out)
{
  Poco::Dynamic::Var result;
  try
  {
    // The false argument tells Poco's handler not to keep member order, which is why the tests see
    // keys written sorted.
    Poco::JSON::Parser parser(new Poco::JSON::ParseHandler(false));
    result = parser.parse(text);
  }
  catch (const Poco::SyntaxException&)
  {
    return false;
  }
  catch (const Poco::JSON::JSONException&)
  {
    return false;
  }
  // extract throws Poco::BadCastException when the top-level value is not an object, such as
  // "[1,2]"; out is still untouched then.
  out = result.extract<Poco::JSON::Object::Ptr>();
  return true;
}

Poco::JSON::Object::Ptr JSONTools::createZunoObject(const std::string& id, const std::string& name, const std::string& uri)
{
  Poco::JSON::Object::Ptr object(new Poco::JSON::Object());
  object->set("id", id);
  object->set("name", name);
  object->set("uri", uri);
  return object;
}

void JSONTools::addJsonArray(Poco::JSON::Object* object, const std::string& key, const std::vector<std::string>& values)
{
  addAsJsonArray(object, key, values);
}

void JSONTools::addJsonArray(Poco::JSON::Object* object, const std::string& key,
                             const std::vector<Poco::JSON::Object::Ptr>& values)
{
  addAsJsonArray(object, key, values);
}

void JSONTools::addJsonArray(Poco::JSON::Object* object, const std::string& key, const std::vector<double>& values)
{
  addAsJsonArray(object, key, values);
}

void JSONTools::addJsonArray(Poco::JSON::Object* object, const std::string& key, const std::vector<int>& values)
{
  addAsJsonArray(object, key, values);
}

void JSONTools::addJsonArray(Poco::JSON::Object* object, const std::string& key, const std::vector<bool>& values)
{
  addAsJsonArray(object, key, values);
}

void JSONTools::escapeMultilinesInCertJson(std::string& text)
{
  // Only the first occurrence of the text certificate is used, wherever it stands in the text.
  const auto key = text.find(CERTIFICATE_KEY);
  if (key == std::string::npos)
  {
    return;
  }
  // Steps over three quotes in turn: the one closing the key, the one opening the value and the
  // one closing it. If any is missing, the text stays as it is.
  const auto keyEnd = text.find(QUOTE, key + CERTIFICATE_KEY.size());
  if (keyEnd == std::string::npos)
  {
    return;
  }
  const auto valueStart = text.find(QUOTE, keyEnd + 1);
  if (valueStart == std::string::npos)
  {
    return;
  }
  const auto valueEnd = text.find(QUOTE, valueStart + 1);
  if (valueEnd == std::string::npos)
  {
    return;
  }
  // The pattern is chosen once for the whole text: any CRLF anywhere makes CRLF the pattern,
  // otherwise LF.
  const std::string& lineBreak = text.find(LINE_BREAK) != std::string::npos ? LINE_BREAK : LINE_FEED;
  // The range runs from the opening to the closing quote, so only breaks inside the value change.
  // Each two-byte CRLF becomes a one-byte '#', and the end bound shrinks with it.
  replaceStringInString(text, lineBreak, ESCAPE_MARK, static_cast<unsigned>(valueStart), static_cast<unsigned>(valueEnd));
}

void JSONTools::unescapeMultilinesInCertJson(std::string& text)
{
  // Covers the whole text, so every '#' becomes a line feed, and an escaped CRLF comes back as LF
  // only.
  replaceStringInString(text, ESCAPE_MARK, LINE_FEED, 0, static_cast<unsigned>(text.size()));
}

void replaceStringInString(std::string& text, const std::string& from, const std::string& to, unsigned start, unsigned end)
{
  if (from.empty())
  {
    return;  // an empty pattern matches everywhere and would never let the loop end
  }
  // A match must start at or after start and no later than end.
  auto position = text.find(from, start);
  while (position != std::string::npos && position <= end)
  {
    text.replace(position, from.size(), to);
    // The difference is computed in unsigned arithmetic and wraps when to is shorter, but the sum
    // still lowers end by the length difference; XX to Y lowers end by 1.
    end += static_cast<unsigned>(to.size()) - static_cast<unsigned>(from.size());
    // The search resumes past the inserted text, so a replacement that contains from, such as XX
    // to XX, is not matched again.
    position = text.find(from, position + to.size());
  }
}

}  // namespace Util
}  // namespace Zuno
