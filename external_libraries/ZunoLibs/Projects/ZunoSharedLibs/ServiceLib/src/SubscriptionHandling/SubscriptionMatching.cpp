#include "SubscriptionHandling/SubscriptionMatching.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include <Poco/JSON/Object.h>

#include "Command/Query/AttributeValueSearch.h"
#include "Command/Query/FilterParameter.h"
#include "Command/Query/QueryFilterJSON.h"
#include "Command/Query/SortingParameter.h"
#include "Command/UrlPath.h"
#include "Logging/Log.h"
#include "SubscriptionHandling/SubscriptionRequest.h"

namespace Zuno {
namespace Service {

namespace {

using Command::HttpRequest;
using Command::UrlPath;

/// Whether a rule asks for the request's $fields.
enum FieldsCondition
{
  ANY_FIELDS,
  WITHOUT_FIELDS,
  WITH_FIELDS
};

/// One case in which a change can concern a subscription; every case not listed cannot.
struct MatchRule
{
  HttpRequest::RequestType type;
  int levelDifference;
  UrlPath::Characteristic requestCharacteristic;
  FieldsCondition fields;
  SubscriptionMatch outcome;
};

// Creating an element (POST to a collection) concerns the collection's subscriptions, a POST
// to a service the service's; changing an element (POST to it) its own and its collection's,
// subject to their criteria; deleting an element its own and its collection's, deleting some
// of its attributes (DELETE with $fields) only its own, subject to their criteria; a PUT or
// DELETE of a service concerns the root's subscriptions, a PUT to an element its collection's.
const MatchRule MATCH_RULES[] = {
  {HttpRequest::TYPE_POST, 0, UrlPath::SERVICE, ANY_FIELDS, MATCH_YES},
  {HttpRequest::TYPE_POST, 0, UrlPath::RESOURCE, ANY_FIELDS, MATCH_YES},
  {HttpRequest::TYPE_POST, 0, UrlPath::ELEMENT, ANY_FIELDS, MATCH_BY_CRITERIA},
  {HttpRequest::TYPE_POST, 1, UrlPath::ELEMENT, ANY_FIELDS, MATCH_BY_CRITERIA},
  {HttpRequest::TYPE_PUT, 1, UrlPath::SERVICE, ANY_FIELDS, MATCH_YES},
  {HttpRequest::TYPE_PUT, 1, UrlPath::ELEMENT, ANY_FIELDS, MATCH_YES},
  {HttpRequest::TYPE_DELETE, 1, UrlPath::SERVICE, ANY_FIELDS, MATCH_YES},
  {HttpRequest::TYPE_DELETE, 1, UrlPath::ELEMENT, WITHOUT_FIELDS, MATCH_YES},
  {HttpRequest::TYPE_DELETE, 0, UrlPath::ELEMENT, WITHOUT_FIELDS, MATCH_YES},
  {HttpRequest::TYPE_DELETE, 0, UrlPath::ELEMENT, WITH_FIELDS, MATCH_BY_CRITERIA},
};

bool fieldsAgree(FieldsCondition condition, bool requestHasFields)
{
  return condition == ANY_FIELDS || (condition == WITH_FIELDS) == requestHasFields;
}

/// The $fields selections of the request, in query order.
std::vector<Poco::SharedPtr<Command::FilterParameter>> fieldSelections(const Command::RequestBase& request)
{
  std::vector<Poco::SharedPtr<Command::FilterParameter>> selections;
  Command::RequestBase::extractCriteria(selections, request.getRenderCriteria());
  return selections;
}

bool hasMembers(const Poco::JSON::Object* body)
{
  return body != nullptr && body->size() > 0;
}

/// Whether the subscription lists a collection's elements.
bool isList(const SubscriptionRequest& subscription)
{
  return subscription.getUrlPath().getCharacteristic() == UrlPath::RESOURCE;
}

/// Calls visit with the name of each member whose write may change what a GET of the
/// subscription answers, as far as its "$fields" limit that, until visit returns true; whether
/// it did. A GET shows the members of the first "$fields" only, and "id", "name" and "uri"
/// always; a list's items also come, go and move with the members it searches by attribute and
/// sorts by, shown or not. Nothing for a subscription without "$fields".
template <typename Visit>
bool anyNameConcerning(const SubscriptionRequest& subscription, Visit visit)
{
  const auto shown = subscription.getFirstCriterion<Command::FilterParameter>();
  if (shown.isNull())
  {
    return false;
  }
  for (const auto& field : shown->getFieldMap())
  {
    if (visit(field.first))
    {
      return true;
    }
  }
  if (!isList(subscription))
  {
    return false;
  }
  const auto sorting = subscription.getFirstCriterion<Command::SortingParameter>();
  if (!sorting.isNull())
  {
    for (const Command::OrderedField& key : sorting->getFields())
    {
      if (visit(std::string_view(key.getName())))
      {
        return true;
      }
    }
  }
  Command::QueryFilterJSON::AttributeSearches attributes;
  Command::RequestBase::extractCriteria(attributes, subscription.getSearchCriteria());
  return std::any_of(attributes.begin(), attributes.end(), [&visit](const auto& search) {
    return !search.isNull() && visit(std::string_view(search->getAttributeName()));
  });
}

bool writesNameConcerning(const SubscriptionRequest& subscription, const Poco::JSON::Object& body)
{
  return anyNameConcerning(subscription, [&body](std::string_view name) {
    return std::any_of(body.begin(), body.end(), [name](const auto& member) { return member.first == name; });
  });
}

bool testCriteria(HttpRequest::RequestType type, const Command::RequestBase& request, const Poco::JSON::Object* body,
                  const SubscriptionRequest& subscription)
{
  if (type == HttpRequest::TYPE_DELETE && subscription.hasFieldsCriteria() && request.hasFieldsCriteria() &&
      !compareFields(request, subscription))
  {
    ZUNO_LOG_TRACE << "subscriptionApplies" << ":false (DELETEd no relevant fields)" << '\n';
    return false;
  }
  const bool fieldsTested = type != HttpRequest::TYPE_DELETE && subscription.hasFieldsCriteria();
  if ((fieldsTested || subscription.hasSearchCriteria()) && !hasMembers(body))
  {
    if (fieldsTested)
    {
      ZUNO_LOG_DEBUG << "Missing Request-Payload for $fields check, accept event now and do data compare" << '\n';
    }
    else
    {
      ZUNO_LOG_DEBUG << "Missing Request-Payload for search criteria check, accept event now and do data compare"
                     << '\n';
    }
    return true;
  }
  if (fieldsTested && !(isList(subscription) && subscription.hasFreetextCriteria()) &&
      !writesNameConcerning(subscription, *body))
  {
    ZUNO_LOG_TRACE << "subscriptionApplies" << ":false (not all relevant fields changed)" << '\n';
    return false;
  }
  // A list is told whether or not the body still matches its searches: an element may have
  // entered or left it, by any member for a free-text search. An element is told whatever its
  // search, as a GET of an element answers it whatever the search says.
  ZUNO_LOG_TRACE << "subscriptionApplies" << ":true" << '\n';
  return true;
}

}  // namespace

const char* requestTypeName(HttpRequest::RequestType type)
{
  switch (type)
  {
  case HttpRequest::TYPE_UNSUPPORTED:
    return "UNSUPPORTED";
  case HttpRequest::TYPE_GET:
    return "GET";
  case HttpRequest::TYPE_HEAD:
    return "HEAD";
  case HttpRequest::TYPE_POST:
    return "POST";
  case HttpRequest::TYPE_PUT:
    return "PUT";
  case HttpRequest::TYPE_DELETE:
    return "DELETE";
  }
  return "UNKNOWN type";
}

SubscriptionMatch canSubscriptionMatch(HttpRequest::RequestType type, const UrlPath& requestPath,
                                       const UrlPath& subscriptionPath, bool requestHasFields)
{
  return canSubscriptionMatch(type, requestPath, subscriptionPath.getCharacteristic(), requestHasFields);
}

SubscriptionMatch canSubscriptionMatch(HttpRequest::RequestType type, const UrlPath& requestPath,
                                       UrlPath::Characteristic subscriptionCharacteristic, bool requestHasFields)
{
  const int levelDifference =
    UrlPath::compareCharacteristic(subscriptionCharacteristic, requestPath.getCharacteristic());
  for (const MatchRule& rule : MATCH_RULES)
  {
    if (rule.type == type && rule.levelDifference == levelDifference &&
        rule.requestCharacteristic == requestPath.getCharacteristic() && fieldsAgree(rule.fields, requestHasFields))
    {
      return rule.outcome;
    }
  }
  return MATCH_NO;
}

bool compareFields(const Command::RequestBase& request, const SubscriptionRequest& subscription)
{
  const auto subscriptionSelections = fieldSelections(subscription);
  if (subscriptionSelections.empty())
  {
    ZUNO_LOG_ERROR << "Failed to get criteria from Subscription to compare fields." << '\n';
    return false;
  }
  const auto requestSelections = fieldSelections(request);
  if (requestSelections.empty())
  {
    ZUNO_LOG_ERROR << "Failed to get criteria from Request to compare fields." << '\n';
    return false;
  }
  for (const auto& subscriptionSelection : subscriptionSelections)
  {
    for (const auto& subscriptionField : subscriptionSelection->getFields())
    {
      for (const auto& requestSelection : requestSelections)
      {
        for (const auto& requestField : requestSelection->getFields())
        {
          if (subscriptionField.getName() == requestField.getName())
          {
            return true;
          }
        }
      }
    }
  }
  return false;
}

bool subscriptionApplies(HttpRequest::RequestType type, const Command::RequestBase& request,
                         const Poco::JSON::Object* body, const SubscriptionRequest* subscription)
{
  if (subscription == nullptr)
  {
    ZUNO_LOG_ERROR << "SubscriptionManager::subscriptionApplies - failed because subscription is invalid" << '\n';
    return false;
  }
  ZUNO_LOG_TRACE << "subscriptionApplies" << " testing " << Logging::clientText(subscription->getUri().toString())
                 << '\n';
  switch (canSubscriptionMatch(type, request.getUrlPath(), subscription->getUrlPath(), request.hasFieldsCriteria()))
  {
    case MATCH_NO:
      ZUNO_LOG_TRACE << "subscriptionApplies" << ":false (subscription can't match)" << '\n';
      return false;
    case MATCH_YES:
      ZUNO_LOG_TRACE << "subscriptionApplies" << ":true (subscription matches)" << '\n';
      return true;
    default:
      break;
  }
  if (!subscription->hasAnyCriteria())
  {
    ZUNO_LOG_TRACE << "subscriptionApplies" << ":true (no criteria)" << '\n';
    return true;
  }
  try
  {
    return testCriteria(type, request, body, *subscription);
  }
  catch (...)
  {
    // Not known to leave the subscription alone: its load, which answers as a GET does, decides
    // instead of the change being lost.
    ZUNO_LOG_ERROR << "Subscription--Update failed due to unexpected error." << '\n';
    return true;
  }
}

std::shared_ptr<const std::vector<std::string>> namesConcerning(const SubscriptionRequest& subscription)
{
  if (!subscription.hasFieldsCriteria() || (isList(subscription) && subscription.hasFreetextCriteria()))
  {
    return nullptr;
  }
  auto names = std::make_shared<std::vector<std::string>>();
  anyNameConcerning(subscription, [&names](std::string_view name) {
    names->emplace_back(name);
    return false;
  });
  std::sort(names->begin(), names->end());
  names->erase(std::unique(names->begin(), names->end()), names->end());
  if (names->empty())
  {
    return nullptr;
  }
  return names;
}

}  // namespace Service
}  // namespace Zuno
