#pragma once

// The definition of the web-interface service "Veldran" as plain rows: its resources, the
// attributes of their element types with constraint and schema description, and the access
// rules that allow more than reading. VeldranCollection builds the service's database schema
// and its schema texts from these rows alone; the JSON forms take the number ranges from here.

#include <JSONDataCache/DBData/AttributeType.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace Zuno {
namespace DBData {
namespace veldran {

constexpr const char* SERVICE_NAME = "Veldran";
constexpr const char* SERVICE_VERSION = "1.2.0";
constexpr const char* SERVICE_DESCRIPTION = "This specification describes the Veldran service";
constexpr std::uint16_t SERVICE_PORT = 29700;
constexpr std::int64_t SERVICE_DB_ID = 1;
/// The one privilege entry of the service.
constexpr const char* SERVICE_PRIVILEGE = "/";

struct ResourceRow {
    const char* name;
    /// Also the database id of its element type.
    std::int64_t dbId;
    const char* element;
    const char* description;
};

/// At most one constraint per attribute.
enum class Constraint {
    NONE,
    /// Format: five groups of hexadecimal digits.
    UUID,
    /// Format: the URI-reference expression.
    URI,
    /// values: the allowed texts, separated by '|', in the order the schema lists them.
    ENUMERATION,
    /// minimum and maximum, written as the schema writes them.
    RANGE,
    /// values: the one element class a reference may point to.
    ONE_OF,
};

struct AttributeRow {
    const char* element;
    const char* name;
    AttributeType type;
    bool isArray;
    Constraint constraint;
    const char* values;
    const char* minimum;
    const char* maximum;
    const char* description;
};

/// A rule that allows, besides reading, writing one attribute of an element type. owner names a
/// resource when forResource is set, else an element type.
struct WriteRuleRow {
    const char* owner;
    bool forResource;
    const char* attribute;
    bool required;
};

extern const ResourceRow RESOURCES[];
extern const std::size_t RESOURCE_COUNT;
/// Grouped by element type, in ascending order of name within each.
extern const AttributeRow ATTRIBUTES[];
extern const std::size_t ATTRIBUTE_COUNT;
extern const WriteRuleRow WRITE_RULES[];
extern const std::size_t WRITE_RULE_COUNT;

extern const char* const UUID_PATTERN;
extern const char* const URI_PATTERN;

/// The row of an attribute of an element type, or null.
const AttributeRow* findAttribute(const std::string& element, const std::string& attribute);

}  // namespace veldran
}  // namespace DBData
}  // namespace Zuno
