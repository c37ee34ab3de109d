// Compile-time checks of the vehicle service table (VehicleServices.def): a transcription slip
// in an id, an order, a count or a spelling fails the build here.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace {

// One VEHICLE_SERVICE row with its tokens as text; index is the service's number, which must equal
// its position in the table.
struct ServiceRow {
    std::string_view name;   // Svc
    std::string_view lower;  // svc
    std::string_view upper;  // SVC
    int index;
    std::uint32_t serviceId;
    std::string_view access;
};

// One VEHICLE_FIELD row; it repeats its service's three spellings, which are compared against that
// service's own row.
struct FieldRow {
    std::string_view service;
    std::string_view serviceLower;
    std::string_view serviceUpper;
    std::string_view field;  // proxy field
    std::string_view name;   // Field
    std::string_view upper;  // FIELD
    std::string_view method;
    int methodId;
    int resource;
};

// One VEHICLE_MEMBER row; service, field and name identify the field row it belongs to.
struct MemberRow {
    std::string_view service;
    std::string_view field;
    std::string_view name;  // Field
    std::string_view type;
    std::string_view source;
};

// Each array defines its one row macro and then includes the table, turning tokens into strings so
// that constexpr functions can compare them.
constexpr ServiceRow kServices[] = {
#define VEHICLE_SERVICE(Svc, svc, SVC, index, serviceId, access) {#Svc, #svc, #SVC, index, serviceId, #access},
#include <kpx/services/VehicleServices.def>
};

constexpr FieldRow kFields[] = {
#define VEHICLE_FIELD(Svc, svc, SVC, field, Field, FIELD, METHOD, methodId, resource) \
    {#Svc, #svc, #SVC, #field, #Field, #FIELD, #METHOD, methodId, resource},
#include <kpx/services/VehicleServices.def>
};

constexpr MemberRow kMembers[] = {
#define VEHICLE_MEMBER(Svc, field, Field, member, type, source) {#Svc, #field, #Field, #type, #source},
#include <kpx/services/VehicleServices.def>
};

// Maps only ASCII letters; digits and '_' come back unchanged.
constexpr char toUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char toLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only a is case-mapped, so b must already be entirely upper or lower case: "FooBar" matches
// "FOOBAR" when upper is true, but does not match "FOObar" when upper is false.
constexpr bool sameIgnoringCase(std::string_view a, std::string_view b, bool upper) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if ((upper ? toUpper(a[i]) : toLower(a[i])) != b[i]) {
            return false;
        }
    }
    return true;
}

constexpr bool serviceSpellingsAgree() {
    for (const auto& s : kServices) {
        if (!sameIgnoringCase(s.name, s.upper, true) || !sameIgnoringCase(s.name, s.lower, false)) {
            return false;
        }
    }
    return true;
}

// A row fails when its index differs from its position, or when its upper spelling is not strictly
// greater than the one before, which also rejects duplicates. The order is by character code, so
// "ABCD" must come before "ABC_X" because 'D' (0x44) is less than '_' (0x5F).
constexpr bool servicesNumberedInAlphabeticalOrder() {
    for (std::size_t i = 0; i < std::size(kServices); ++i) {
        if (kServices[i].index != static_cast<int>(i) || (i > 0 && !(kServices[i - 1].upper < kServices[i].upper))) {
            return false;
        }
    }
    return true;
}

// The check compares each pair of rows once: 48 rows give 1128 comparisons. An id above 0xFFFF
// fails before any of its comparisons.
constexpr bool serviceIdsUnique() {
    for (std::size_t i = 0; i < std::size(kServices); ++i) {
        if (kServices[i].serviceId > 0xFFFF) {
            return false;
        }
        for (std::size_t j = i + 1; j < std::size(kServices); ++j) {
            if (kServices[i].serviceId == kServices[j].serviceId) {
                return false;
            }
        }
    }
    return true;
}

constexpr bool accessKnown() {
    for (const auto& s : kServices) {
        if (s.access != "SUBSCRIBE" && s.access != "POLL") {
            return false;
        }
    }
    return true;
}

// Returns the first row with that name; null lets the caller reject a field of an unknown service.
constexpr const ServiceRow* serviceNamed(std::string_view name) {
    for (const auto& s : kServices) {
        if (s.name == name) {
            return &s;
        }
    }
    return nullptr;
}

// A field row passes when its service exists with the same spellings, when its upper name is its
// Field in upper case, and when field differs from Field only in its first letter, as in fooBar
// and FooBar. Its method must be FOOBAR, or FOOBAR_GET exactly when the service's access is POLL.
constexpr bool fieldSpellingsAgree() {
    for (const auto& f : kFields) {
        const auto* service = serviceNamed(f.service);
        if (service == nullptr || service->lower != f.serviceLower || service->upper != f.serviceUpper) {
            return false;
        }
        if (!sameIgnoringCase(f.name, f.upper, true) || f.field.empty() || toUpper(f.field[0]) != f.name[0] ||
            f.field.substr(1) != f.name.substr(1)) {
            return false;
        }
        // The method-id constant is the field's name, with _GET for a field that is read.
        const auto rest = f.method.substr(f.upper.size());
        if (f.method.substr(0, f.upper.size()) != f.upper || !(rest.empty() || rest == "_GET") ||
            (rest == "_GET") != (service->access == "POLL")) {
            return false;
        }
    }
    return true;
}

constexpr bool resourcesNumberedInRowOrder() {
    for (std::size_t i = 0; i < std::size(kFields); ++i) {
        if (kFields[i].resource != static_cast<int>(i)) {
            return false;
        }
    }
    return true;
}

// Fields stand in service order, every service has at least one, and each service numbers its
// fields' method ids from 1.
constexpr bool fieldsGroupedAndMethodIdsNumbered() {
    // service indexes kServices and moves up once per run of rows; a service that shows up again
    // after another service must then match the next row, so it fails.
    std::size_t service = 0;
    for (std::size_t i = 0; i < std::size(kFields); ++i) {
        const bool first = i == 0 || kFields[i - 1].service != kFields[i].service;
        if (first) {
            if (i > 0) {
                ++service;
            }
            if (service >= std::size(kServices) || kServices[service].name != kFields[i].service ||
                kFields[i].methodId != 1) {
                return false;
            }
        } else if (kFields[i].methodId != kFields[i - 1].methodId + 1) {
            return false;
        }
    }
    // Every service must have received a run; for example, rows A, A, B with method ids 1, 2, 1
    // end with service 1 and pass only when there are two services.
    return service + 1 == std::size(kServices);
}

// Members follow their field's row, every field has at least one, and an enumeration member is
// carried as an unsigned 32-bit number.
constexpr bool membersFollowTheirFields() {
    // field follows kFields: a member either matches the current field or moves on to the next
    // one, so skipping a field fails, and the first member must match field 0.
    std::size_t field = 0;
    for (std::size_t i = 0; i < std::size(kMembers); ++i) {
        const auto& m = kMembers[i];
        const auto matches = [&](std::size_t f) {
            return f < std::size(kFields) && kFields[f].service == m.service && kFields[f].field == m.field &&
                   kFields[f].name == m.name;
        };
        if (!matches(field)) {
            if (i == 0 || !matches(field + 1)) {
                return false;
            }
            ++field;
        }
        const bool knownType = m.type == "U8" || m.type == "U32" || m.type == "I32" || m.type == "U64" ||
                               m.type == "F32" || m.type == "BOOL" || m.type == "STRING";
        // Types are limited to the seven VEHICLE_TYPE_ tokens, and an ENUM member must be U32.
        if (!knownType || !(m.source == "ENUM" || m.source == "PLAIN") || (m.source == "ENUM" && m.type != "U32")) {
            return false;
        }
    }
    // The walk has to reach the last field, so every field has at least one member.
    return field + 1 == std::size(kFields);
}

// The counts fix the size of the table, so adding or removing a row means updating these numbers
// too.
static_assert(std::size(kServices) == 48, "48 consumed vehicle services");
static_assert(std::size(kFields) == 66, "66 consumed fields (resources 0 to 65)");
static_assert(std::size(kMembers) == 179, "179 record members");
static_assert(serviceSpellingsAgree(), "Svc, svc and SVC of a service row spell one name");
static_assert(servicesNumberedInAlphabeticalOrder(), "services numbered 0.. in alphabetical order");
static_assert(serviceIdsUnique(), "16-bit service ids, each used once");
static_assert(accessKnown(), "access is SUBSCRIBE or POLL");
static_assert(fieldSpellingsAgree(), "field rows spell their service and field consistently");
static_assert(resourcesNumberedInRowOrder(), "resources numbered 0.. in row order");
static_assert(fieldsGroupedAndMethodIdsNumbered(), "fields in service order, method ids from 1 per service");
static_assert(membersFollowTheirFields(), "member rows follow their field, with known types");

}  // namespace
