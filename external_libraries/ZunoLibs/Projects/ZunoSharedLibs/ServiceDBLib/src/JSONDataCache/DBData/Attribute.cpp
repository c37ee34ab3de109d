/*
 * Converts raw attribute values into the one representation of their AttributeType and checks them
 * against an attribute's constraint. convertValue dispatches by type to in-place converters. The
 * three numeric ones share convertNumeric, which keeps a value already of the target type,
 * converts other numbers, parses text, and otherwise throws Poco::RuntimeException. Object
 * references go through referencedUri and elementUri, which reduce an object, JSON object, URI or
 * string to a URI whose path must name a single element. checkAttributeValueContent runs
 * conversion first and then the constraint checks, turning every thrown error into a logged false.
 */
#include "JSONDataCache/DBData/Attribute.h"

#include <exception>
#include <set>
#include <stdexcept>

#include <Poco/Bugcheck.h>
#include <Poco/Exception.h>
#include <Poco/JSON/Object.h>
#include <Poco/NumberFormatter.h>
#include <Poco/NumberParser.h>
#include <Poco/UUID.h>

#include "Command/UrlPath.h"
#include "JSONDataCache/DBData/AttributeValue.h"
#include "JSONDataCache/DBData/ConstraintEnum.h"
#include "JSONDataCache/DBData/ConstraintFormat.h"
#include "JSONDataCache/DBData/ConstraintOneOf.h"
#include "JSONDataCache/DBData/ConstraintResolution.h"
#include "JSONDataCache/DBData/XObject.h"
#include "Logging/Log.h"

namespace Zuno {
namespace DBData {

namespace {

[[noreturn]] void logAndThrow(const std::string& text)
{
  // Logs before throwing, so the reason reaches the log even when a caller catches the exception
  // and only returns false.
  ZUNO_LOG_ERROR << text << '\n';
  throw Poco::RuntimeException(text);
}

std::string numericPrefix(const char* word)
{
  // Yields for example "Attribute::setValue trying to set double type", the shared start of every
  // numeric conversion message.
  return std::string("Attribute::setValue trying to set ") + word + " type";
}

// Leading blanks and a sign are taken; anything after the digits refuses the text, so that
// "12abc" or "1.9" is not stored as a number the client never sent.
bool parseNumber(const std::string& text, Poco::Int64& out)
{
  try
  {
    std::size_t used = 0;
    // Base 10 only, so "0x10" stops after the 0 and is refused by the length check below.
    // Out-of-range text makes std::stoll throw std::out_of_range, which the catch turns into a
    // refusal.
    const Poco::Int64 parsed = std::stoll(text, &used, 10);
    // Example: " -7" uses all three characters and gives -7, while "7 " uses one of two and is
    // refused.
    if (used != text.size())
    {
      return false;
    }
    out = parsed;
    return true;
  }
  catch (const std::exception&)
  {
    return false;
  }
}

bool parseNumber(const std::string& text, Poco::UInt64& out)
{
  // Poco's parser with ',' as thousands separator, so text like "1,000" is accepted as 1000.
  return Poco::NumberParser::tryParseUnsigned64(text, out, ',');
}

bool parseNumber(const std::string& text, double& out)
{
  // '.' is the decimal point and ',' the thousands separator, so "1,234.5" parses as 1234.5.
  return Poco::NumberParser::tryParseFloat(text, out, '.', ',');
}

// The one routine of the three numeric converters; floating-point values never become
// integers.
template <typename T>
void convertNumeric(Poco::Dynamic::Var& value, const char* word, bool acceptFloating)
{
  // A null value stays null and a value already of type T is left untouched, so converting twice
  // is harmless.
  if (value.isEmpty() || value.type() == typeid(T))
  {
    return;
  }
  // Integers always take this path; other numerics only when floating values are accepted. For
  // Integer, a held 1.5 therefore falls through to the final throw and is not truncated.
  if (value.isInteger() || (acceptFloating && value.isNumeric()))
  {
    T converted;
    try
    {
      // Poco's conversion checks the range, so for example a negative signed integer converted to
      // Poco::UInt64 ends in the catch blocks below.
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
    // Assigned only after success, so a failed conversion leaves the caller's value as it was.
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
  // Objects, arrays and any other content that is neither numeric nor text reach this point and
  // are refused.
  logAndThrow(numericPrefix(word) + " with wrong value");
}

const std::string WITHOUT_URI = "Attribute::setValue trying to set object reference type without 'uri' attribute";

[[noreturn]] void refuseReference()
{
  ZUNO_LOG_ERROR << "Invalid URI value for object reference" << '\n';
  throw Poco::RuntimeException("Attribute::setValue trying to set object reference type with invalid value");
}

// The URI a reference value names; throws for a value that names none.
[[noreturn]] void missingUri()
{
  ZUNO_LOG_ERROR << "Missing 'uri' attribute in object reference!" << '\n';
  throw Poco::RuntimeException(WITHOUT_URI);
}

Poco::URI referencedUri(const Poco::Dynamic::Var& value)
{
  // A selected object carries its references as the referenced objects themselves.
  if (value.type() == typeid(Poco::SharedPtr<XObject>))
  {
    const auto& object = value.extract<Poco::SharedPtr<XObject>>();
    // A null object pointer is treated like an object without a "uri" value.
    const auto uri = object.isNull() ? Poco::SharedPtr<AttributeValue>() : object->getValue("uri");
    if (uri.isNull())
    {
      missingUri();
    }
    // The stored uri value is converted to text and parsed; a malformed URI throws
    // Poco::SyntaxException, which elementUri catches.
    return Poco::URI(uri->getValue().convert<std::string>());
  }
  if (value.type() == typeid(Poco::JSON::Object::Ptr))
  {
    const auto& object = value.extract<Poco::JSON::Object::Ptr>();
    if (object.isNull() || !object->has("uri"))
    {
      missingUri();
    }
    return Poco::URI(object->get("uri").convert<std::string>());
  }
  if (value.type() == typeid(Poco::URI))
  {
    return value.extract<Poco::URI>();
  }
  if (value.isString())
  {
    // Plain text is parsed as a URI; whether its path names an element is decided by the caller.
    return Poco::URI(value.extract<std::string>());
  }
  logAndThrow("Attribute::setValue trying to set object reference type with unhandled value type");
}

}  // namespace

// Constraints start empty; setConstraints fills them afterwards.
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
  // Built once, on the first call.
  static const std::set<std::string> reserved{"name", "id", "uri"};
  return reserved.count(name) != 0;
}

void Attribute::convertValue(AttributeType type, Poco::Dynamic::Var& value)
{
  // Each enumerator returns from its case; only a number outside the enum, such as
  // static_cast<AttributeType>(9), reaches the throw below.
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
  // Floating values are accepted here, and integers become double, e.g. Int64 5 becomes 5.0.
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
    // Any non-zero integer becomes true. Reading by signedness keeps a UInt64 above the Int64
    // range from failing a signed conversion.
    value = value.isSigned() ? value.convert<Poco::Int64>() != 0 : value.convert<Poco::UInt64>() != 0;
    return;
  }
  bool parsed = false;
  // Poco's bool parser takes words such as "true" or "false" as well as integer text, where "0"
  // gives false.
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
    // Text held in a type other than std::string is normalised to std::string.
    value = value.convert<std::string>();
  }
  else if (value.type() == typeid(bool))
  {
    // Booleans become the words "true" and "false".
    value = std::string(value.extract<bool>() ? "true" : "false");
  }
  else if (value.isInteger())
  {
    // Signedness picks the formatter, so an unsigned value above the Int64 range prints in full.
    value = value.isSigned() ? Poco::NumberFormatter::format(value.convert<Poco::Int64>())
                             : Poco::NumberFormatter::format(value.convert<Poco::UInt64>());
  }
  else if (value.type() == typeid(float))
  {
    // A float uses the float formatter, not the double path below.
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

namespace {

// The URI of the element a non-empty reference value names, with its parsed path.
Poco::URI elementUri(const Poco::Dynamic::Var& value, Command::UrlPath& path)
{
  // Stays default-constructed if parsing throws; the path check below then refuses before it could
  // be returned.
  Poco::URI uri;
  try
  {
    uri = referencedUri(value);
    // UrlPath classifies the URI's path; only the ELEMENT characteristic is accepted below.
    path = Command::UrlPath(uri);
  }
  catch (const Poco::SyntaxException& e)
  {
    ZUNO_LOG_ERROR << "Invalid URI value for object reference: " << e.displayText() << '\n';
    // Turning the parse error into an invalid path sends it through the same refusal as any other
    // bad reference.
    path.setCharacteristicInvalid();
  }
  if (!path.isValid() || path.getCharacteristic() != Command::UrlPath::ELEMENT)
  {
    refuseReference();
  }
  return uri;
}

}  // namespace

void Attribute::convertToObjectRef(Poco::Dynamic::Var& value)
{
  // A null reference stays null and no URI is made.
  if (value.isEmpty())
  {
    return;
  }
  Command::UrlPath path;
  // Replaces an object, JSON object or text with the Poco::URI itself; e.g. a JSON object with a
  // "uri" member becomes that URI.
  value = elementUri(value, path);
}

Poco::URI Attribute::resolveObjectRef(const Poco::Dynamic::Var& value)
{
  if (value.isEmpty())
  {
    // Unlike convertToObjectRef, a null value is refused here.
    refuseReference();
  }
  Command::UrlPath path;
  // path receives the parsed element path, which the UUID check below reads.
  const Poco::URI uri = elementUri(value, path);
  // The grammar lets one service name its elements freely; the store keeps references as
  // UUIDs only.
  Poco::UUID uuid;
  if (!uuid.tryParse(path.getElement()))
  {
    refuseReference();
  }
  return uri;
}

namespace {

// The constraint as the class its type code names; a mismatch is a broken schema.
template <typename C>
const C& constraintAs(const aConstraint& constraint)
{
  // dynamic_cast verifies that the type code and the actual class agree.
  const auto* typed = dynamic_cast<const C*>(&constraint);
  if (typed == nullptr)
  {
    // Fails through Poco's bugcheck instead of returning a value.
    poco_bugcheck_msg("constraint type does not match class");
  }
  return *typed;
}

template <typename T>
bool checkConvertedNumber(Poco::Dynamic::Var& value, const aConstraint& constraint)
{
  // After convertValue the value holds exactly T, so extract needs no conversion.
  T number = value.extract<T>();
  if (!checkNumericValue(number, constraint))
  {
    return false;
  }
  // Writes back the number the constraint may have adjusted, e.g. rounded to its resolution.
  value = number;
  return true;
}

}  // namespace

bool Attribute::checkAttributeValueContent(AttributeType type, Poco::Dynamic::Var& value, const aConstraint* constraint,
                                           bool allowNull)
{
  // Null skips conversion and constraints alike.
  if (value.isEmpty())
  {
    if (!allowNull)
    {
      ZUNO_LOG_WARNING << "Null value is not allowed." << '\n';
    }
    // Example: a null value with allowNull false logs a warning and returns false.
    return allowNull;
  }
  if (type == ObjectRef)
  {
    // A reference is stored as given; a copy is resolved to the element it names, with or
    // without a constraint, so that a value that names none is refused here and not by the
    // store's write.
    try
    {
      const Poco::URI uri = resolveObjectRef(value);
      // For a reference, only a OneOf constraint can pass; see checkAttributeObjectRefValue.
      return constraint == nullptr || checkAttributeObjectRefValue(uri, *constraint);
    }
    catch (const Poco::Exception& e)
    {
      ZUNO_LOG_WARNING << "Attribute check has failed: " << e.displayText() << '\n';
      return false;
    }
  }
  try
  {
    // Converts the caller's value in place; it stays converted even if the constraint below
    // refuses it.
    convertValue(type, value);
  }
  catch (const Poco::Exception& e)
  {
    ZUNO_LOG_ERROR << "Attribute::checkAttributeValueContent: Failed to convert value - " << e.displayText() << '\n';
    return false;
  }
  if (constraint == nullptr)
  {
    return true;
  }
  try
  {
    switch (type)
    {
    case String:
      return checkAttributeStringValue(value.extract<std::string>(), *constraint);
    case Integer:
      return checkConvertedNumber<Poco::Int64>(value, *constraint);
    case IntegerUnsigned:
      return checkConvertedNumber<Poco::UInt64>(value, *constraint);
    case Number:
      return checkConvertedNumber<double>(value, *constraint);
    default:
      // Constraints do not apply to booleans.
      return true;
    }
  }
  catch (const Poco::Exception& e)
  {
    ZUNO_LOG_WARNING << "Attribute check has failed: " << e.displayText() << '\n';
    return false;
  }
}

bool Attribute::checkAttributeValueContent(Poco::Dynamic::Var& value, bool allowNull) const
{
  // An attribute without constraints is checked by conversion only.
  const aConstraint* constraint = m_constraints.empty() ? nullptr : m_constraints.front().get();
  return checkAttributeValueContent(m_type, value, constraint, allowNull);
}

bool Attribute::checkAttributeStringValue(const std::string& value, const aConstraint& constraint)
{
  // Strings accept only Enum and Format constraints; any other kind refuses with an error line.
  switch (constraint.getType())
  {
  case Enum:
    // Requires exact membership in the enum's values.
    if (constraintAs<ConstraintEnum>(constraint).getEnumValues().count(value) != 0)
    {
      return true;
    }
    ZUNO_LOG_WARNING << "checkAttributeStringValue: unknown enum value '" << value << "'" << '\n';
    return false;
  case Format:
  {
    const auto& format = constraintAs<ConstraintFormat>(constraint);
    if (format.matches(value))
    {
      return true;
    }
    ZUNO_LOG_WARNING << "checkAttributeStringValue: '" << value << "' doesn't match format " << format.getFormat()
                     << '\n';
    return false;
  }
  default:
    ZUNO_LOG_ERROR << "Unsupported constraint type " << static_cast<std::uint32_t>(constraint.getType())
                   << " for string attribute" << '\n';
    return false;
  }
}

bool Attribute::checkAttributeIntegerValue(Poco::Int64& value, const aConstraint& constraint)
{
  // These typed wrappers forward to checkNumericValue, which may adjust the value through the
  // reference.
  return checkNumericValue(value, constraint);
}

bool Attribute::checkAttributeIntegerValue(Poco::UInt64& value, const aConstraint& constraint)
{
  return checkNumericValue(value, constraint);
}

bool Attribute::checkAttributeNumberValue(double& value, const aConstraint& constraint)
{
  return checkNumericValue(value, constraint);
}

bool Attribute::checkAttributeObjectRefValue(const Poco::URI& value, const aConstraint& constraint)
{
  // References accept only OneOf constraints.
  if (constraint.getType() != OneOf)
  {
    ZUNO_LOG_ERROR << "Unhandled constraint type for object references " << static_cast<std::uint32_t>(constraint.getType())
                   << '\n';
    return false;
  }
  // Logs and refuses on a class mismatch, unlike the bugcheck that constraintAs uses.
  const auto* oneOf = dynamic_cast<const ConstraintOneOf*>(&constraint);
  if (oneOf == nullptr)
  {
    ZUNO_LOG_ERROR << "Invalid constraint type for object references!" << '\n';
    return false;
  }
  // OneOf decides from the UrlPath of the reference whether the referenced element is allowed.
  if (oneOf->checkUrlPath(Command::UrlPath(value)))
  {
    return true;
  }
  ZUNO_LOG_ERROR << "Object reference '" << value.toString() << "' is not allowed" << '\n';
  return false;
}

}  // namespace DBData

template <typename T>
bool checkNumericValue(T& value, const DBData::aConstraint& constraint)
{
  // Resolution is the only numeric constraint; its checkValue takes the value by reference and may
  // change it.
  if (constraint.getType() == DBData::Resolution)
  {
    return DBData::constraintAs<DBData::ConstraintResolution>(constraint).checkValue(value);
  }
  ZUNO_LOG_ERROR << "Unsupported constraint type " << static_cast<std::uint32_t>(constraint.getType())
                 << " for numeric attribute type" << '\n';
  return false;
}

// Explicit instantiations for the three numeric types; any other type fails to link.
template bool checkNumericValue<Poco::Int64>(Poco::Int64&, const DBData::aConstraint&);
template bool checkNumericValue<Poco::UInt64>(Poco::UInt64&, const DBData::aConstraint&);
template bool checkNumericValue<double>(double&, const DBData::aConstraint&);

}  // namespace Zuno
