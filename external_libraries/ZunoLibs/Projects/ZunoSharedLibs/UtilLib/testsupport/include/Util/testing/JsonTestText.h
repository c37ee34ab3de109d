#pragma once
// JSON values written as text in tests: parsed from text, and written as compact text.

#include <sstream>
#include <string>

#include <Poco/Dynamic/Var.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/JSON/Stringifier.h>

namespace Zuno {
namespace testing {

/// The value of a JSON text: objects and arrays as shared pointers, numbers as Poco's parser
/// gives them (integers as 64-bit, others as double).
inline Poco::Dynamic::Var json(const std::string& text)
{
  return Poco::JSON::Parser().parse(text);
}

inline Poco::JSON::Object::Ptr jsonObject(const std::string& text)
{
  return json(text).extract<Poco::JSON::Object::Ptr>();
}

inline Poco::JSON::Array::Ptr jsonArray(const std::string& text)
{
  return json(text).extract<Poco::JSON::Array::Ptr>();
}

/// The compact text of a value, members in key order.
inline std::string jsonText(const Poco::Dynamic::Var& value)
{
  std::ostringstream out;
  Poco::JSON::Stringifier::condense(value, out);
  return out.str();
}

}  // namespace testing
}  // namespace Zuno
