#include <ara/com/simulation/RecordCodec.h>

#include <ara/com/simulation/CommandError.h>
#include <ara/com/simulation/SimulationCommands.h>

#include <kpx/services/VehicleServiceProxies.h>

#include <Poco/JSON/Object.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace ara::com::simulation {
namespace {

using Poco::Dynamic::Var;

[[noreturn]] void mismatch(const char* expected, const Var& value) {
    throw CommandError(std::string("expected ") + expected + ", got " + describeValue(value));
}

// What crosses the socket reaches logs: no line breaks or other control characters.
std::string stringValue(const Var& value) {
    if (!value.isString()) {
        mismatch("a string", value);
    }
    auto text = value.extract<std::string>();
    for (const unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            throw CommandError("a string with a control character");
        }
    }
    return text;
}

template <class T>
T memberValue(const Var& value) {
    if (value.isEmpty()) {
        throw CommandError("null is no value; leave the member out to make it absent");
    }
    if constexpr (std::is_same_v<T, bool>) {
        if (!value.isBoolean()) {
            mismatch("true or false", value);
        }
        return value.extract<bool>();
    } else if constexpr (std::is_same_v<T, std::string>) {
        return stringValue(value);
    } else if constexpr (std::is_same_v<T, float>) {
        if (value.isBoolean() || !value.isNumeric()) {
            mismatch("a number", value);
        }
        const auto number = value.convert<double>();
        if (!std::isfinite(number) || std::fabs(number) > std::numeric_limits<float>::max()) {
            mismatch("a number in the range of a 32-bit float", value);
        }
        return static_cast<float>(number);
    } else if constexpr (std::is_enum_v<T>) {
        // The interfaces' enumerations travel as their numbers.
        return static_cast<T>(integerValue<std::underlying_type_t<T>>(value));
    } else {
        return integerValue<T>(value);
    }
}

/// One member of a field's element type: its name and how a JSON value is stored into it.
template <class Element>
struct MemberCodec {
    const char* name;
    std::function<void(const Var&, Element&)> assign;
};

template <class Element, class Value>
MemberCodec<Element> memberCodec(const char* name, std::optional<Value> Element::*member) {
    return {name, [member](const Var& value, Element& element) { element.*member = memberValue<Value>(value); }};
}

struct FieldCodec {
    std::string_view service;
    std::string_view field;
    std::function<FieldSample(const Poco::JSON::Array&)> convert;
};

std::string where(const FieldCodec& codec) { return std::string(codec.service) + "/" + std::string(codec.field); }

template <class Element, class MemberList>
FieldCodec fieldCodec(std::string_view service, std::string_view field, MemberList memberList) {
    FieldCodec codec{service, field, {}};
    codec.convert = [codec, members = memberList(static_cast<Element*>(nullptr))](const Poco::JSON::Array& records) {
        auto sample = std::make_shared<std::vector<Element>>();
        sample->reserve(records.size());
        for (std::size_t index = 0; index < records.size(); ++index) {
            const std::string record = where(codec) + " record " + std::to_string(index);
            const auto object = records.getObject(static_cast<unsigned int>(index));
            if (!object) {
                throw CommandError(record + ": not an object");
            }
            Element element{};
            for (const auto& [key, value] : *object) {
                const auto member = std::find_if(members.begin(), members.end(),
                                                 [&key = key](const auto& candidate) { return key == candidate.name; });
                if (member == members.end()) {
                    throw CommandError(record + ": unknown member \"" + key + "\"");
                }
                try {
                    member->assign(value, element);
                } catch (const CommandError& error) {
                    throw CommandError(record + " member \"" + key + "\": " + error.what());
                }
            }
            sample->push_back(std::move(element));
        }
        return FieldSample{std::shared_ptr<const std::vector<Element>>(std::move(sample)),
                           typeid(std::vector<Element>)};
    };
    return codec;
}

const std::vector<FieldCodec>& fieldCodecs() {
    static const std::vector<FieldCodec> codecs = {
#define VEHICLE_FIELD(Svc, svc, SVC, field, Field, FIELD, METHOD, methodId, resource)     \
    fieldCodec<kpx::services::svc::datatypes::DT_##field##_struct>(#Svc, #field, [](auto* tag) { \
        using Element = std::remove_pointer_t<decltype(tag)>;                                \
        return std::vector<MemberCodec<Element>>{
#define VEHICLE_MEMBER(Svc, field, Field, member, type, source) memberCodec(#member, &Element::member),
#define VEHICLE_FIELD_END(Svc, field, Field) \
    };                                       \
    }),
#include <kpx/services/VehicleServices.def>
    };
    return codecs;
}

}  // namespace

FieldSample RecordCodec::toSample(std::string_view service, std::string_view field, const Poco::JSON::Array& records) {
    bool serviceKnown = false;
    for (const auto& codec : fieldCodecs()) {
        if (codec.service != service) {
            continue;
        }
        serviceKnown = true;
        if (codec.field == field) {
            return codec.convert(records);
        }
    }
    if (!serviceKnown) {
        throw CommandError("unknown service \"" + std::string(service) + "\"");
    }
    throw CommandError("unknown field \"" + std::string(field) + "\" of " + std::string(service));
}

}  // namespace ara::com::simulation
