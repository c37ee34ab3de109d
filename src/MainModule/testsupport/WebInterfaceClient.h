#pragma once

// The engine's web interface as a display client asks it in the end-to-end tests: curl against
// the service "Veldran" on [::1]:29700 (only in a network namespace of the test's own), and the
// reading of its JSON answers.

#include "EngineProcess.h"

#include <Poco/Dynamic/Var.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>

#include <cstddef>
#include <string>
#include <vector>

namespace qev::testing {

struct Answer {
    std::string body;
    /// "<status> <content type>"
    std::string status;
};

/// curl -s -g with the arguments, then a JSON body when one is given (a POST unless the
/// arguments name another method), then 'http://[::1]:29700/api/v1/<path>'; its output.
inline std::string curl(std::vector<std::string> arguments, const std::string& path, const std::string& postBody = "") {
    arguments.insert(arguments.begin(), {"-s", "-g"});
    if (!postBody.empty()) {
        arguments.insert(arguments.end(), {"-H", "Content-Type: application/json", "-d", postBody});
    }
    arguments.push_back("http://[::1]:29700/api/v1/" + path);
    return runTool("/usr/bin/curl", arguments).output;
}

/// curl -g 'http://[::1]:29700/api/v1/<path>', a POST with a JSON body when one is given.
inline Answer get(const std::string& path, const std::string& postBody = "") {
    const auto output = curl({"-w", "\n%{http_code} %{content_type}"}, path, postBody);
    const auto end = output.rfind('\n', output.size() - 2);
    if (end == std::string::npos) {
        return {"", output};
    }
    return {output.substr(0, end), output.substr(end + 1, output.size() - end - 2)};
}

/// A page of another origin asks as a browser does (with "Origin"): "<status> <value of the
/// answer's header field>", a POST with a JSON body when one is given, an OPTIONS preflight of a
/// POST for the method "OPTIONS".
inline std::string fieldForAnotherOrigin(const std::string& path, const std::string& field,
                                         const std::string& method = "GET", const std::string& postBody = "") {
    std::vector<std::string> arguments{"-o", "/dev/null", "-w", "%{http_code} %header{" + field + "}",
                                       "-H", "Origin: http://page.example", "-X", method};
    if (method == "OPTIONS") {
        arguments.insert(arguments.end(), {"-H", "Access-Control-Request-Method: POST"});
    }
    const auto output = curl(arguments, path, postBody);
    return output.substr(0, output.find('\n'));
}

/// The answer's "data" (an element or a list); empty for an answer without.
inline Poco::Dynamic::Var dataOf(const Answer& answer) {
    if (answer.status.rfind("200 ", 0) != 0) {
        return {};
    }
    return Poco::JSON::Parser().parse(answer.body).extract<Poco::JSON::Object::Ptr>()->get("data");
}

inline Poco::JSON::Object::Ptr objectOf(const Poco::Dynamic::Var& data) {
    return data.isEmpty() ? nullptr : data.extract<Poco::JSON::Object::Ptr>();
}

/// A member of an element as text; empty when absent.
inline std::string text(const Poco::JSON::Object::Ptr& object, const std::string& name) {
    return object && object->has(name) && !object->get(name).isEmpty() ? object->get(name).convert<std::string>() : "";
}

/// The uuid the reference member of an element refers to; empty when it has none.
inline std::string referenceOf(const Poco::JSON::Object::Ptr& object, const std::string& name) {
    return object && object->has(name) ? text(object->getObject(name), "id") : "";
}

/// The uri of the configured channel type with the name; empty when there is none.
inline std::string channelTypeUri(const std::string& name) {
    const auto data = dataOf(get("Veldran/channeltypes"));
    if (data.isEmpty()) {
        return "";
    }
    const auto channelTypes = data.extract<Poco::JSON::Array::Ptr>();
    for (std::size_t i = 0; i < channelTypes->size(); ++i) {
        if (text(channelTypes->getObject(i), "name") == name) {
            return text(channelTypes->getObject(i), "uri");
        }
    }
    return "";
}

/// A display client's POST of an active channel of the channel type (its uri).
inline Answer createChannel(const std::string& channelTypeUri, const std::string& name) {
    return get("Veldran/channels",
               R"({"channeltype":")" + channelTypeUri + R"(","name":")" + name + R"(","active":true})");
}

}  // namespace qev::testing
