#pragma once

#include <tq/TransactionId.h>

#include <functional>
#include <memory>
#include <vector>

namespace qev {

/// Takes the answer of one request of a polling client: the transaction id the request was
/// started with and the converted records of the answer, a vector of its own. It runs on the
/// thread that completes the request with the client's request lock held, so it only hands the
/// content on and never calls back into the client.
template <class Record>
using ServiceResponseCallback = std::function<void(const tq::TransactionId&, std::shared_ptr<std::vector<Record>>)>;

}  // namespace qev
