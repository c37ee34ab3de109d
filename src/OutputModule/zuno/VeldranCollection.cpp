/*
 * Builds the Veldran service twice from the row tables of VeldranDefinition: as a database schema
 * and as JSON schema texts. The text helpers append compact JSON to one string, and every member
 * goes through appendMember so that commas fall only between members. propertyText and
 * resourceText nest these into one text per resource, and createVeldran joins those into the
 * service text. The same rows also become Attribute objects with constraints and Endpoint access
 * rules, hung under Resource and Element objects. initialise stores the one resulting Service in
 * the collection's map.
 */
#include "OutputModule/zuno/VeldranCollection.h"

#include "OutputModule/zuno/VeldranDefinition.h"

#include <JSONDataCache/DBData/Attribute.h>
#include <JSONDataCache/DBData/ConstraintEnum.h>
#include <JSONDataCache/DBData/ConstraintFormat.h>
#include <JSONDataCache/DBData/ConstraintOneOf.h>
#include <JSONDataCache/DBData/ConstraintResolution.h>
#include <JSONDataCache/DBData/Element.h>
#include <JSONDataCache/DBData/Endpoint.h>
#include <JSONDataCache/DBData/Resource.h>
#include <JSONDataCache/DBData/Service.h>

#include <Poco/Dynamic/Var.h>
#include <Poco/Types.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace Zuno {
namespace DBData {

namespace {

using veldran::AttributeRow;
using veldran::Constraint;
using veldran::ResourceRow;

// Cuts values at each '|' up to the terminating zero and keeps every piece. "C|F" gives {"C","F"},
// an empty text gives one empty piece, and "a||b" gives an empty middle piece. values must not be
// null; only ENUMERATION rows reach this function.
std::vector<std::string> split(const char* values) {
    std::vector<std::string> parts;
    const char* start = values;
    for (const char* at = values;; ++at) {
        if (*at == '|' || *at == '\0') {
            parts.emplace_back(start, at);
            if (*at == '\0') {
                return parts;
            }
            start = at + 1;
        }
    }
}

// Scans every attribute row and keeps the table's order. An unknown element type gives an empty
// list, which turns into empty properties and an element without attributes.
std::vector<const AttributeRow*> attributesOf(const char* element) {
    std::vector<const AttributeRow*> rows;
    for (std::size_t i = 0; i < veldran::ATTRIBUTE_COUNT; ++i) {
        if (std::strcmp(veldran::ATTRIBUTES[i].element, element) == 0) {
            rows.push_back(&veldran::ATTRIBUTES[i]);
        }
    }
    return rows;
}

// ---- Schema texts: JSON without blanks between tokens, members in a fixed order ----------

/// Non-ASCII bytes are written as they are; only what JSON requires is escaped.
void appendString(std::string& out, const std::string& text) {
    out += '"';
    for (const char c : text) {
        // The cast keeps bytes from 0x80 up out of the control range, even where plain char is
        // signed. UTF-8 sequences therefore pass through byte for byte.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
}

void appendMember(std::string& out, const char* name) {
    // out must not be empty; every text here starts with '{'. A member directly after an opening
    // brace gets no comma, so members come out as {"a":1,"b":2}.
    if (out.back() != '{') {
        out += ',';
    }
    appendString(out, name);
    out += ':';
}

// Both integer kinds give "integer"; the unsigned limit of showAt shows only through its maximum.
// An enumerator outside the switch yields an empty type text.
const char* typeText(AttributeType type) {
    switch (type) {
        case String:
            return "string";
        case Integer:
        case IntegerUnsigned:
            return "integer";
        case Number:
            return "number";
        case Boolean:
            return "boolean";
        case ObjectRef:
            return "object";
    }
    return "";
}

/// [{"#ref":"<class>"}]
void appendOneOf(std::string& out, const char* elementClass) {
    // The class text goes in unchanged, so "Veldran.parameters.parameterObject" gives
    // [{"#ref":"Veldran.parameters.parameterObject"}].
    out += "[{";
    appendString(out, "#ref");
    out += ':';
    appendString(out, elementClass);
    out += "}]";
}

/// One property: its members in ascending byte order of their names.
std::string propertyText(const AttributeRow& row) {
    // The order of the if blocks is what fixes the member order: description, enum, format, items,
    // maximum, minimum, oneOf, type. The notificationId row, for example, comes out as
    // {"description":"The id of the notification.","maximum":65535,"minimum":0,"type":"integer"}.
    std::string out = "{";
    appendMember(out, "description");
    appendString(out, row.description);
    if (row.constraint == Constraint::ENUMERATION) {
        appendMember(out, "enum");
        out += '[';
        for (const auto& value : split(row.values)) {
            if (out.back() != '[') {
                out += ',';
            }
            appendString(out, value);
        }
        out += ']';
    }
    if (row.constraint == Constraint::UUID || row.constraint == Constraint::URI) {
        appendMember(out, "format");
        appendString(out, row.constraint == Constraint::UUID ? "uuid" : "uri");
    }
    // For an array, oneOf describes one entry, so it moves into items and the outer type becomes
    // "array". The notification's parameter row gives "items":{"oneOf":[...],"type":"object"}
    // followed by "type":"array".
    if (row.isArray) {
        appendMember(out, "items");
        out += '{';
        if (row.constraint == Constraint::ONE_OF) {
            appendMember(out, "oneOf");
            appendOneOf(out, row.values);
        }
        appendMember(out, "type");
        appendString(out, typeText(row.type));
        out += '}';
    }
    // The limits are appended as raw, unquoted text, so the schema shows exactly the row's text.
    // For showAt that is "maximum":18446744073709551615, a value a double could not hold exactly.
    if (row.constraint == Constraint::RANGE) {
        appendMember(out, "maximum");
        out += row.maximum;
        appendMember(out, "minimum");
        out += row.minimum;
    }
    if (row.constraint == Constraint::ONE_OF && !row.isArray) {
        appendMember(out, "oneOf");
        appendOneOf(out, row.values);
    }
    appendMember(out, "type");
    appendString(out, row.isArray ? "array" : typeText(row.type));
    out += '}';
    return out;
}

std::string resourceText(const ResourceRow& resource) {
    // The rows are sorted by the byte order of their names, so the properties object does not
    // depend on the table's order. std::sort is not stable, so two rows with equal names would
    // keep no defined order.
    auto rows = attributesOf(resource.element);
    std::sort(rows.begin(), rows.end(),
              [](const AttributeRow* a, const AttributeRow* b) { return std::strcmp(a->name, b->name) < 0; });
    // The result has the form
    // {"description":…,"model":{"name":<element>,"properties":{…},"resource":"Veldran.<resource>"}}.
    // The "resource" member sits inside model, and the final "}}" closes model and the outer
    // object together.
    std::string out = "{";
    appendMember(out, "description");
    appendString(out, resource.description);
    appendMember(out, "model");
    out += '{';
    appendMember(out, "name");
    appendString(out, resource.element);
    appendMember(out, "properties");
    out += '{';
    for (const AttributeRow* row : rows) {
        appendMember(out, row->name);
        out += propertyText(*row);
    }
    out += '}';
    appendMember(out, "resource");
    appendString(out, std::string(veldran::SERVICE_NAME) + "." + resource.name);
    out += "}}";
    return out;
}

// ---- Schema objects -----------------------------------------------------------------------

Poco::Dynamic::Var limit(AttributeType type, const char* text) {
    // Parses the limit text by the attribute's type, so the constraint holds a number of the
    // matching kind. showAt's "18446744073709551615" fits only UInt64, and numberValue's
    // "-2147483647.5" becomes a double. Every other type, Integer among them, is read as Int64,
    // where "4294967295" still fits.
    switch (type) {
        case IntegerUnsigned:
            return Poco::UInt64(std::strtoull(text, nullptr, 10));
        case Number:
            return std::strtod(text, nullptr);
        default:
            return Poco::Int64(std::strtoll(text, nullptr, 10));
    }
}

// Makes at most one constraint object per row and returns it as the base type. NONE gives null,
// which createVeldran takes as no constraint at all.
Poco::SharedPtr<aConstraint> makeConstraint(const AttributeRow& row) {
    switch (row.constraint) {
        case Constraint::UUID:
        case Constraint::URI: {
            Poco::SharedPtr<ConstraintFormat> format(new ConstraintFormat());
            format->setFormat(row.constraint == Constraint::UUID ? veldran::UUID_PATTERN : veldran::URI_PATTERN);
            return format;
        }
        case Constraint::ENUMERATION: {
            Poco::SharedPtr<ConstraintEnum> enumeration(new ConstraintEnum());
            const auto values = split(row.values);
            // The set orders the values by byte and merges duplicates, whereas the schema text
            // keeps the row's order.
            enumeration->setEnumValues(std::set<std::string>(values.begin(), values.end()));
            return enumeration;
        }
        case Constraint::RANGE: {
            Poco::SharedPtr<ConstraintResolution> range(new ConstraintResolution());
            range->setMinimum(limit(row.type, row.minimum));
            range->setMaximum(limit(row.type, row.maximum));
            return range;
        }
        case Constraint::ONE_OF: {
            Poco::SharedPtr<ConstraintOneOf> oneOf(new ConstraintOneOf());
            // A vector holding the row's single class text.
            oneOf->setClasses(std::vector<std::string>{row.values});
            return oneOf;
        }
        case Constraint::NONE:
            break;
    }
    return nullptr;
}

Endpoint readRule() {
    Endpoint rule;
    rule.setGet(true);
    return rule;
}

/// The read rule, then one write rule per row of the owner.
std::vector<Endpoint> rulesOf(const char* owner, bool forResource, const Element::Attributes& attributes) {
    // The first rule allows only GET. Each WRITE_RULES row whose owner and kind match adds a rule
    // with GET and POST for one attribute. The element channelObject gets three rules: read,
    // active (required) and busyPrio (not required). attributes.at throws std::out_of_range when a
    // rule names an attribute the element lacks.
    std::vector<Endpoint> rules{readRule()};
    for (std::size_t i = 0; i < veldran::WRITE_RULE_COUNT; ++i) {
        const auto& row = veldran::WRITE_RULES[i];
        if (row.forResource == forResource && std::strcmp(row.owner, owner) == 0) {
            Endpoint rule = readRule();
            rule.setPost(true);
            rule.setRequired(row.required);
            rule.setAttribute(attributes.at(row.attribute));
            rules.push_back(rule);
        }
    }
    return rules;
}

// Each text is copied into its own newly allocated string.
SharedStrings sharedStrings(std::initializer_list<const char*> texts) {
    SharedStrings strings;
    for (const char* text : texts) {
        strings.emplace_back(new std::string(text));
    }
    return strings;
}

}  // namespace

VeldranCollection::~VeldranCollection() = default;

// Nothing is cached between calls: each call builds new objects and generates new ids.
Poco::SharedPtr<Service> VeldranCollection::createVeldran() {
    // The service text opens with "name" and then "description", followed by one member per
    // resource, named after it, in table order rather than sorted.
    std::string serviceSpec = "{";
    appendMember(serviceSpec, "name");
    appendString(serviceSpec, veldran::SERVICE_NAME);
    appendMember(serviceSpec, "description");
    appendString(serviceSpec, veldran::SERVICE_DESCRIPTION);
    // Each resource text is built once and used twice: inside the service text and as the
    // resource's own spec below, so the two always match.
    std::vector<std::string> resourceSpecs;
    for (std::size_t i = 0; i < veldran::RESOURCE_COUNT; ++i) {
        resourceSpecs.push_back(resourceText(veldran::RESOURCES[i]));
        appendMember(serviceSpec, veldran::RESOURCES[i].name);
        serviceSpec += resourceSpecs.back();
    }
    serviceSpec += '}';

    Poco::SharedPtr<Service> service(new Service());
    service->setName(veldran::SERVICE_NAME);
    service->setDBID(veldran::SERVICE_DB_ID);
    service->generateId();
    service->setDescription(veldran::SERVICE_DESCRIPTION);
    service->setPort(veldran::SERVICE_PORT);
    service->setSpec(serviceSpec);
    service->setServiceCategories({});
    service->setPrivileges(sharedStrings({veldran::SERVICE_PRIVILEGE}));
    service->setVersions(sharedStrings({veldran::SERVICE_VERSION}));

    for (std::size_t i = 0; i < veldran::RESOURCE_COUNT; ++i) {
        const ResourceRow& row = veldran::RESOURCES[i];
        // Each resource is built with a reference to its service and added to it. Its element gets
        // the resource row's dbId, so a resource and its element type share one database id.
        Poco::SharedPtr<Resource> resource(new Resource(*service));
        resource->setName(row.name);
        resource->setDBID(row.dbId);
        resource->generateId();
        resource->setDescription(row.description);
        resource->setSpec(resourceSpecs[i]);
        service->addResource(resource);

        Poco::SharedPtr<Element> element(new Element(*resource));
        element->setName(row.element);
        element->setDBID(row.dbId);
        resource->setElement(element);

        Element::Attributes attributes;
        for (const AttributeRow* attributeRow : attributesOf(row.element)) {
            Poco::SharedPtr<Attribute> attribute(
                new Attribute(attributeRow->name, attributeRow->type, attributeRow->isArray));
            // Rows with Constraint::NONE get no setConstraints call at all.
            if (const auto constraint = makeConstraint(*attributeRow)) {
                attribute->setConstraints(Attribute::Constraints{constraint});
            }
            attributes[attributeRow->name] = attribute;
        }
        // Both rule lists read the attribute map, so they must be built before the map is moved
        // into the element. Element rules match by element name and resource rules by resource
        // name, but both take their attributes from this one element's map.
        auto elementRules = rulesOf(row.element, false, attributes);
        auto resourceRules = rulesOf(row.name, true, attributes);
        element->setAttributes(std::move(attributes));
        element->setEndpoints(std::move(elementRules));
        resource->setEndpoints(std::move(resourceRules));
    }
    return service;
}

// Clearing first means the map holds only this entry, even when initialise runs again.
void VeldranCollection::initialise() {
    m_services.clear();
    m_services[veldran::SERVICE_NAME] = createVeldran();
}

}  // namespace DBData
}  // namespace Zuno
