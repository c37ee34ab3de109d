#pragma once

#include <string>
#include <utility>

namespace qev {

/// Common base of the records the web interface publishes as resources: every such element
/// has a uuid (the last segment of its URI) and a display name. Each derived record declares
/// its own accessors.
class Resource {
public:
    virtual ~Resource() = default;

protected:
    Resource() = default;
    Resource(std::string uuid, std::string name) : uuid_(std::move(uuid)), name_(std::move(name)) {}
    Resource(const Resource&) = default;
    Resource& operator=(const Resource&) = default;

    std::string uuid_;
    std::string name_;
};

}  // namespace qev
