#pragma once

#include <string>
#include <vector>

#include <Poco/Dynamic/Var.h>
#include <Poco/SharedPtr.h>
#include <Poco/Types.h>
#include <Poco/URI.h>

#include "JSONDataCache/DBData/AttributeType.h"
#include "JSONDataCache/DBData/aConstraint.h"
#include "JSONDataCache/DBData/aDBTableEntry.h"

namespace Zuno {
namespace DBData {

class Element;

/// The definition of one attribute of an element type: name, value type, array flag and
/// constraints (of which only the first is applied).
///
/// The conversions are static and turn whatever a client, the application or the database
/// supplies into the one representation of a type, in place; they throw
/// Poco::RuntimeException (after an error line) and leave the value unchanged when they
/// cannot. The checks never throw for a refused value: they log why and return false.
/// Used on the data thread of the service that owns the schema.
class Attribute : public aDBTableEntry
{
public:
  using Constraints = std::vector<Poco::SharedPtr<aConstraint>>;

  Attribute(const std::string& name, const AttributeType& type, bool isArray);
  /// The element is accepted for the builder's convenience and not kept.
  Attribute(const std::string& name, const Poco::SharedPtr<Element>& element, const AttributeType& type, bool isArray);
  ~Attribute() override;

  const std::string& getName() const { return m_name; }
  void setName(const std::string& name) { m_name = name; }
  AttributeType getType() const { return m_type; }
  void setType(AttributeType type) { m_type = type; }
  bool isArray() const { return m_isArray; }
  void setIsArray(bool isArray) { m_isArray = isArray; }

  const Constraints& getConstraints() const { return m_constraints; }
  void setConstraints(const Constraints& constraints) { m_constraints = constraints; }
  void setConstraints(Constraints&& constraints) { m_constraints = std::move(constraints); }

  /// Name, type and array flag; constraints and database id are not compared.
  bool operator==(const Attribute& other) const;

  /// "name", "id" or "uri": the members every object carries besides its attributes.
  static bool isDefaultAttribute(const std::string& name);

  static void convertValue(AttributeType type, Poco::Dynamic::Var& value);
  void convertValue(Poco::Dynamic::Var& value) const { convertValue(m_type, value); }

  static void convertToString(Poco::Dynamic::Var& value);
  static void convertToInteger(Poco::Dynamic::Var& value);
  static void convertToNumber(Poco::Dynamic::Var& value);
  static void convertToBoolean(Poco::Dynamic::Var& value);
  /// Accepts only a reference to one element and leaves its Poco::URI in the value.
  static void convertToObjectRef(Poco::Dynamic::Var& value);
  /// The URI of the element a reference value names, leaving the value as it is; throws as
  /// convertToObjectRef does, and also for a null value or an element not named by a UUID.
  static Poco::URI resolveObjectRef(const Poco::Dynamic::Var& value);
  static void convertToIntegerUnsigned(Poco::Dynamic::Var& value);

  /// Whether a value may be stored: null only when allowNull; otherwise the value is
  /// converted in place (an object reference only in a copy, which must name an element by
  /// its UUID) and checked against the constraint, which may adjust a number. Never throws
  /// for a refused value.
  static bool checkAttributeValueContent(AttributeType type, Poco::Dynamic::Var& value, const aConstraint* constraint,
                                         bool allowNull);
  /// The same with the attribute's type and first constraint.
  bool checkAttributeValueContent(Poco::Dynamic::Var& value, bool allowNull) const;

  static bool checkAttributeStringValue(const std::string& value, const aConstraint& constraint);
  static bool checkAttributeIntegerValue(Poco::Int64& value, const aConstraint& constraint);
  static bool checkAttributeIntegerValue(Poco::UInt64& value, const aConstraint& constraint);
  static bool checkAttributeNumberValue(double& value, const aConstraint& constraint);
  static bool checkAttributeObjectRefValue(const Poco::URI& value, const aConstraint& constraint);

private:
  std::string m_name;
  AttributeType m_type;
  Constraints m_constraints;
  bool m_isArray;
};

}  // namespace DBData

/// Applies a resolution constraint to a number (which it may round); any other kind of
/// constraint refuses. Instantiated for Poco::Int64, Poco::UInt64 and double.
template <typename T>
bool checkNumericValue(T& value, const DBData::aConstraint& constraint);

}  // namespace Zuno
