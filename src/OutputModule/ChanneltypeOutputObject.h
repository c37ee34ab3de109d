#pragma once

#include <string>
#include <utility>

namespace qev {

/// The web-interface view of one channel type. Not changed after construction, so channel
/// views on several threads may share it.
class ChanneltypeOutputObject {
public:
    ChanneltypeOutputObject(std::string uuid, std::string name, std::string uri)
        : uuid_(std::move(uuid)), name_(std::move(name)), uri_(std::move(uri)) {}

    const std::string& getUuid() const { return uuid_; }
    const std::string& getName() const { return name_; }
    const std::string& getUri() const { return uri_; }

private:
    std::string uuid_;
    std::string name_;
    std::string uri_;
};

}  // namespace qev
