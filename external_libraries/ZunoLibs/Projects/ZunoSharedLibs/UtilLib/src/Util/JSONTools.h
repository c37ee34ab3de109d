#pragma once

#include <string>
#include <vector>

#include <Poco/Dynamic/Var.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>

namespace Zuno {
namespace Util {

/// Small stateless helpers for JSON values held in Poco dynamic values. Any thread.
class JSONTools
{
public:
  /// True when value holds a Poco::JSON::Array or an Array::Ptr; then *out (if out is given)
  /// points to the array (null for an empty pointer). Never throws.
  static bool testJsonArray(const Poco::Dynamic::Var& value, const Poco::JSON::Array** out);
  static bool testJsonObject(const Poco::Dynamic::Var& value, const Poco::JSON::Object** out);

  /// The array or object held by value, or null for any other content. Never throws.
  static const Poco::JSON::Array* extractJsonArray(const Poco::Dynamic::Var& value);
  static const Poco::JSON::Object* extractJsonObject(const Poco::Dynamic::Var& value);

  /// Parses text into an object: false for malformed or empty text (out untouched). Valid JSON
  /// that is no object throws Poco::BadCastException.
  static bool parseJSONString(const std::string& text, Poco::JSON::Object::Ptr& out);

  /// A new object with the members "id", "name" and "uri".
  static Poco::JSON::Object::Ptr createZunoObject(const std::string& id, const std::string& name, const std::string& uri);

  /// Sets a new array of values under key on object (nothing for a null object).
  static void addJsonArray(Poco::JSON::Object* object, const std::string& key, const std::vector<std::string>& values);
  static void addJsonArray(Poco::JSON::Object* object, const std::string& key,
                           const std::vector<Poco::JSON::Object::Ptr>& values);
  static void addJsonArray(Poco::JSON::Object* object, const std::string& key, const std::vector<double>& values);
  static void addJsonArray(Poco::JSON::Object* object, const std::string& key, const std::vector<int>& values);
  static void addJsonArray(Poco::JSON::Object* object, const std::string& key, const std::vector<bool>& values);

  /// Joins the line breaks inside the value of the first "certificate" member with "#".
  static void escapeMultilinesInCertJson(std::string& text);
  /// Turns every "#" of the text into "\n".
  static void unescapeMultilinesInCertJson(std::string& text);
};

template <typename T>
void addAsJsonArray(Poco::JSON::Object* object, const std::string& key, const std::vector<T>& values)
{
  if (object == nullptr)
  {
    return;
  }
  Poco::JSON::Array::Ptr array(new Poco::JSON::Array());
  for (const auto& value : values)
  {
    array->add(Poco::Dynamic::Var(static_cast<T>(value)));
  }
  object->set(key, array);
}

/// Replaces every occurrence of from that starts at or after start and at or before end (a
/// bound that moves with the replacements). An empty from replaces nothing.
void replaceStringInString(std::string& text, const std::string& from, const std::string& to, unsigned start,
                           unsigned end);

}  // namespace Util
}  // namespace Zuno
