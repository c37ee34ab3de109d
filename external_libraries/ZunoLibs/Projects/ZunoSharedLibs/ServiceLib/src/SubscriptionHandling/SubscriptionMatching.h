#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Command/HttpRequest.h"
#include "Command/UrlPath.h"

namespace Poco {
namespace JSON {
class Object;
}
}  // namespace Poco

namespace Zuno {
namespace Command {
class RequestBase;
}  // namespace Command

namespace Service {

class SubscriptionRequest;

/// What the kind of a change and the URL levels of change and subscription alone say.
enum SubscriptionMatch : std::uint8_t
{
  MATCH_YES = 0,              ///< the change concerns the subscription
  MATCH_NO = 1,               ///< it cannot concern it
  MATCH_BY_CRITERIA = 2       ///< it concerns it if the subscription's criteria agree
};

/// The request type as change reports and their log lines name it: "GET", "POST", ...,
/// "UNSUPPORTED", and "UNKNOWN type" for a value outside the enumeration.
const char* requestTypeName(Command::HttpRequest::RequestType type);

/// Decides by the request type, the request URL's characteristic and the level difference of
/// request and subscription URL (request level minus subscription level). GET, HEAD and
/// unsupported requests never match.
SubscriptionMatch canSubscriptionMatch(Command::HttpRequest::RequestType type, const Command::UrlPath& requestPath,
                                       const Command::UrlPath& subscriptionPath, bool requestHasFields);
/// The same for a subscription URL of the characteristic (only its level counts).
SubscriptionMatch canSubscriptionMatch(Command::HttpRequest::RequestType type, const Command::UrlPath& requestPath,
                                       Command::UrlPath::Characteristic subscriptionCharacteristic,
                                       bool requestHasFields);

/// Whether a field named in the subscription's $fields is also named in the request's $fields;
/// false (with an error line) when either has none.
bool compareFields(const Command::RequestBase& request, const SubscriptionRequest& subscription);

/// Whether the change (type, URL with criteria, body, which may be null) concerns the
/// subscription: whether it may change what a GET of the subscription's query answers. Where
/// the levels leave it open, the subscription's criteria are tested against the body (or, for
/// a DELETE of attributes, the request's $fields):
/// - a collection (a list) with "$fields" is concerned by a write that names a member it shows
///   (its first "$fields", as a GET answers it, and "id", "name", "uri"), sorts by or searches
///   by attribute; one without, or with a free-text search, by any write, as its items may
///   come, go or move whatever member was written;
/// - an element with "$fields" by a write that names a member it shows, and one without by any
///   write, whatever its search: a GET of an element answers it whatever its search says.
/// A missing or empty body accepts the change, so the subscription's own data comparison
/// decides. A test that throws accepts the change too, with an error line; nothing is thrown.
/// A missing subscription gives false.
///
/// Threads: free functions without state; the change's thread.
bool subscriptionApplies(Command::HttpRequest::RequestType type, const Command::RequestBase& request,
                         const Poco::JSON::Object* body, const SubscriptionRequest* subscription);

/// The member names, sorted and distinct, of which a write to an element (a POST with a body,
/// where the levels leave the answer to the criteria) must name one to concern the
/// subscription, where names alone decide that; null where they do not: a subscription without
/// "$fields", a collection with a free-text search.
std::shared_ptr<const std::vector<std::string>> namesConcerning(const SubscriptionRequest& subscription);

}  // namespace Service
}  // namespace Zuno
