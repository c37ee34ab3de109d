#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace qev {

/// The consumer of one field of a vehicle service: called with a vector of the field's records
/// that is the consumer's own (a fresh copy at every delivery), or with a null pointer when a
/// consumer registers while nothing is stored. It runs on the caller's thread with the client's
/// locks held, so it only hands the content on and never calls back into the client.
template <class Record>
using ServiceFieldCallback = std::function<void(std::shared_ptr<std::vector<Record>>)>;

}  // namespace qev
