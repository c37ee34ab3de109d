#pragma once

#include <string>
#include <utility>

namespace qev {

/// Base of the web-interface views of the model (all but the channel-type view): the
/// element's uuid, display name and URI in the service. A view is built for one message and
/// then read by one thread at a time; it takes no lock.
class ResourceOutputObject {
public:
    virtual ~ResourceOutputObject() = default;

    const std::string& getUuid() const { return uuid_; }
    void setUuid(std::string uuid) { uuid_ = std::move(uuid); }
    const std::string& getName() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& getUri() const { return uri_; }
    void setUri(std::string uri) { uri_ = std::move(uri); }

protected:
    ResourceOutputObject() = default;
    ResourceOutputObject(const ResourceOutputObject&) = default;
    ResourceOutputObject& operator=(const ResourceOutputObject&) = default;

private:
    std::string uuid_;
    std::string name_;
    std::string uri_;
};

}  // namespace qev
