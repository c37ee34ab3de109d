#include "JSONDataCache/DBData/Attribute.h"

#include <exception>
#include <set>
#include <stdexcept>

#include <Poco/Exception.h>
#include <Poco/JSON/Object.h>
#include <Poco/NumberFormatter.h>
#include <Poco/NumberParser.h>

#include "Command/UrlPath.h"
#include "Logging/Log.h"

namespace Zuno {
namespace DBData {

namespace {

[[noreturn]] void logAndThrow(const std::string& text)
{
  ZUNO_LOG_ERROR << text << '\n';
  throw Poco::RuntimeException(text);
}

std::string numericPrefix(const char* word)
{
  return std::string("Attribute::setValue trying to set ") + word + " type";
}

bool parseNumber(const std::string& text, Poco::Int64& out)
{
  try
  {
    std::size_t used = 0;
    out = std::stoll(text, &used, 10);
    return true;
  }
  catch (const std::exception&)
  {
    return false;
  }
}

bool parseNumber(const std::string& text, Poco::UInt64& out)
{
  return Poco::NumberParser::tryParseUnsigned64(text, out, ',');
}

bool parseNumber(const std::string& text, double& out)
{
  return Poco::NumberParser::tryParseFloat(text, out, '.', ',');
}

// The one routine of the three numeric converters; floating-point values never become
// integers.
template <typename T>
void convertNumeric(Poco::Dynamic::Var& value, const char* word, bool acceptFloating)
{
  if (value.isEmpty() || value.type() == typeid(T))
  {
    return;
  }
  if (value.isInteger() || (acceptFloating && value.isNumeric()))
  {
    T converted;
    try
    {
      converted = value.convert<T>();
    }
    catch (const Poco::Exception& e)
    {
      ZUNO_LOG_ERROR << numericPrefix(word) << " failed converting: invalid (" << e.message() << ")" << '\n';
      throw Poco::RuntimeException(numericPrefix(word) + " failed converting: invalid");
    }
    catch (const std::exception& e)
    {
      ZUNO_LOG_ERROR << numericPrefix(word) << " failed converting: invalid (" << e.what() << ")" << '\n';
      throw Poco::RuntimeException(numericPrefix(word) + " failed converting: invalid");
    }
    value = converted;
    return;
  }
  if (value.isString())
  {
    T parsed;
    if (!parseNumber(value.extract<std::string>(), parsed))
    {
      logAndThrow(numericPrefix(word) + " failed converting: parsing failed");
    }
    value = parsed;
    return;
  }
  logAndThrow(numericPrefix(word) + " with wrong value");
}

const std::string WITHOUT_URI = "Attribute::setValue trying to set object reference type without 'uri' attribute";

// The URI a reference value names; throws for a value that names none.
Poco::URI referencedUri(const Poco::Dynamic::Var& value)
{
  if (value.type() == typeid(Poco::JSON::Object::Ptr))
  {
    const auto& object = value.extract<Poco::JSON::Object::Ptr>();
    if (object.isNull() || !object->has("uri"))
    {
      ZUNO_LOG_ERROR << "Missing 'uri' attribute in object reference!" << '\n';
      throw Poco::RuntimeException(WITHOUT_URI);
    }
    return Poco::URI(object->get("uri").convert<std::string>());
  }
  if (value.type() == typeid(Poco::URI))
  {
    return value.extract<Poco::URI>();
  }
  if (value.isString())
  {
    return Poco::URI(value.extract<std::string>());
  }
  logAndThrow("Attribute::setValue trying to set object reference type with unhandled value type");
}

}  // namespace

Attribute::Attribute(const std::string& name, const AttributeType& type, bool isArray)
  : m_name(name), m_type(type), m_isArray(isArray)
{
}

Attribute::Attribute(const std::string& name, const Poco::SharedPtr<Element>&, const AttributeType& type, bool isArray)
  : Attribute(name, type, isArray)
{
}

Attribute::~Attribute() = default;

bool Attribute::operator==(const Attribute& other) const
{
  return m_type == other.m_type && m_isArray == other.m_isArray && m_name == other.m_name;
}

bool Attribute::isDefaultAttribute(const std::string& name)
{
  static const std::set<std::string> reserved{"name", "id", "uri"};
  return reserved.count(name) != 0;
}

void Attribute::convertValue(AttributeType type, Poco::Dynamic::Var& value)
{
  switch (type)
  {
  case String:
    convertToString(value);
    return;
  case Integer:
    convertToInteger(value);
    return;
  case Number:
    convertToNumber(value);
    return;
  case Boolean:
    convertToBoolean(value);
    return;
  case ObjectRef:
    convertToObjectRef(value);
    return;
  case IntegerUnsigned:
    convertToIntegerUnsigned(value);
    return;
  }
  ZUNO_LOG_ERROR << "unknown attribute type " << static_cast<std::uint32_t>(type) << '\n';
  throw Poco::RuntimeException("unknown attribute type");
}

void Attribute::convertToInteger(Poco::Dynamic::Var& value)
{
  convertNumeric<Poco::Int64>(value, "64bit integer", false);
}

void Attribute::convertToIntegerUnsigned(Poco::Dynamic::Var& value)
{
  convertNumeric<Poco::UInt64>(value, "64bit unsigned integer", false);
}

void Attribute::convertToNumber(Poco::Dynamic::Var& value)
{
  convertNumeric<double>(value, "double", true);
}

void Attribute::convertToBoolean(Poco::Dynamic::Var& value)
{
  if (value.isEmpty() || value.type() == typeid(bool))
  {
    return;
  }
  if (value.isInteger())
  {
    value = value.isSigned() ? value.convert<Poco::Int64>() != 0 : value.convert<Poco::UInt64>() != 0;
    return;
  }
  bool parsed = false;
  if (value.isString() && Poco::NumberParser::tryParseBool(value.extract<std::string>(), parsed))
  {
    value = parsed;
    return;
  }
  logAndThrow("Attribute::setValue trying to set boolean type with wrong value");
}

void Attribute::convertToString(Poco::Dynamic::Var& value)
{
  if (value.isEmpty() || value.type() == typeid(std::string))
  {
    return;
  }
  if (value.isString())
  {
    value = value.convert<std::string>();
  }
  else if (value.type() == typeid(bool))
  {
    value = std::string(value.extract<bool>() ? "true" : "false");
  }
  else if (value.isInteger())
  {
    value = value.isSigned() ? Poco::NumberFormatter::format(value.convert<Poco::Int64>())
                             : Poco::NumberFormatter::format(value.convert<Poco::UInt64>());
  }
  else if (value.type() == typeid(float))
  {
    value = Poco::NumberFormatter::format(value.extract<float>());
  }
  else if (value.isNumeric())
  {
    value = Poco::NumberFormatter::format(value.convert<double>());
  }
  else
  {
    logAndThrow("Attribute::setValue trying to set string type with wrong value");
  }
}

void Attribute::convertToObjectRef(Poco::Dynamic::Var& value)
{
  if (value.isEmpty())
  {
    return;
  }
  Poco::URI uri;
  Command::UrlPath path;
  try
  {
    uri = referencedUri(value);
    path = Command::UrlPath(uri);
  }
  catch (const Poco::SyntaxException& e)
  {
    ZUNO_LOG_ERROR << "Invalid URI value for object reference: " << e.displayText() << '\n';
    path.setCharacteristicInvalid();
  }
  if (!path.isValid() || path.getCharacteristic() != Command::UrlPath::ELEMENT)
  {
    ZUNO_LOG_ERROR << "Invalid URI value for object reference" << '\n';
    throw Poco::RuntimeException("Attribute::setValue trying to set object reference type with invalid value");
  }
  value = uri;
}

}  // namespace DBData
}  // namespace Zuno
