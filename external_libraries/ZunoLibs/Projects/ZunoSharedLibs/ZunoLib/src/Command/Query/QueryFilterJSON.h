#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/SharedPtr.h>

namespace Zuno {
namespace Command {

class AnyValueSearch;
class AttributeValueSearch;
class Paging;
class RequestBase;
class SortingParameter;

/// The elements of a collection answer, by position, as the collection pipeline reads them. A
/// source that makes an element's JSON only when asked lets a query make no more than it reads:
/// the elements it searches, the members it sorts by, and its page. Used by one pipeline run on
/// one thread.
class CollectionSource
{
public:
  virtual ~CollectionSource();

  virtual std::size_t size() const = 0;
  /// The element with all its members; read only, valid while the source lives.
  virtual const Poco::JSON::Object& element(std::size_t index) = 0;
  /// The element with at least the named members, each as element() has it; read only, valid
  /// while the source lives. By default element().
  virtual const Poco::JSON::Object& members(std::size_t index, const std::vector<std::string>& names);
  /// The text of the element's "id" member (idTextOf), empty without one. By default read from
  /// element().
  virtual std::string idText(std::size_t index);
  /// The element as an object of the answer's own, which the pipeline changes; nested values
  /// may still be shared with the source. Called at most once per element.
  virtual Poco::SharedPtr<Poco::JSON::Object> take(std::size_t index) = 0;
};

/// Applies a request's criteria to the JSON answers of a service database. A collection answer
/// (an array of element objects) is searched, sorted, paged, cut to its fields and expanded, in
/// this order, and yields one page plus a paging block; a single element is only cut to its
/// fields and expanded. The subscription tests tell whether an element concerns a request.
///
/// Several free-text searches must all match (each some member of the element); attribute
/// searches must all match their members. Criteria that are invalid are left out silently.
/// Without $sortby the elements keep the order of the input; without paging, more than 25
/// elements get the default page of 25.
///
/// A search that cannot tell whether an element matches (the matching of a value throws) throws
/// SearchFailedException naming that search, never what the matching threw.
///
/// Stateless; runs on the thread that answers the request. The collection pipeline reads the
/// elements in place and works on shallow copies of the page only, so the expansion also
/// changes nested values the input shares with them. Exceptions of the steps are not caught; the output is only written at the
/// end, so it stays unchanged when one is raised.
class QueryFilterJSON
{
public:
  using Objects = std::vector<Poco::SharedPtr<Poco::JSON::Object>>;
  using FreeTextSearches = std::vector<Poco::SharedPtr<AnyValueSearch>>;
  using AttributeSearches = std::vector<Poco::SharedPtr<AttributeValueSearch>>;

  /// Whether a collection the request does not page is cut to the default page: an answer
  /// is, the selection of a client's write is not (it goes to every element the query selects).
  enum DefaultPaging
  {
    WITH_DEFAULT_PAGING,
    WITHOUT_DEFAULT_PAGING
  };

  /// The collection pipeline; paging receives a new block when a paging was applied and is
  /// untouched otherwise. in and out may be the same array; only the elements of the page are
  /// copied.
  static void filterJSONArrayByQuery(const Poco::JSON::Array& in, const RequestBase& request, Poco::JSON::Array& out,
                                     Poco::SharedPtr<Poco::JSON::Object>& paging,
                                     DefaultPaging defaultPaging = WITH_DEFAULT_PAGING);
  /// The same over a source: it is asked for every element only when the request searches, for
  /// the sorted members of every element that passed, and for the elements of the page.
  static void filterCollectionByQuery(CollectionSource& source, const RequestBase& request, Poco::JSON::Array& out,
                                      Poco::SharedPtr<Poco::JSON::Object>& paging,
                                      DefaultPaging defaultPaging = WITH_DEFAULT_PAGING);
  /// The same, dropping the paging block.
  static void filterJSONArrayByQuery(const Poco::JSON::Array& in, const RequestBase& request, Poco::JSON::Array& out);
  /// The single-element pipeline: out := the fields of in that the first $fields names (all
  /// without one), then expanded; search, sorting and paging do not apply.
  static void filterJSONObjectByQuery(const Poco::JSON::Object& in, const RequestBase& request, Poco::JSON::Object& out);

  /// Whether the element passes every attribute and every free-text search.
  static bool applyResourceSearch(const Poco::JSON::Object& element, const AttributeSearches& attributeSearches,
                                  const FreeTextSearches& freeTextSearches);
  /// Cuts the list to the paging's window and makes the paging block; an invalid paging is
  /// logged and changes nothing.
  static void applyPaging(const RequestBase& request, const Paging& paging, Objects& list,
                          Poco::SharedPtr<Poco::JSON::Object>& pagingBlock);
  /// Sorts the list stably by the criterion (JsonObjectCompare); an invalid one is logged and
  /// changes nothing.
  static void applySorting(const SortingParameter& sorting, Objects& list);

  /// Every search matches the value of some member; a null search never does.
  /// SearchFailedException when a search cannot tell (also for the one below).
  static bool findContainedFreetexts(const Poco::JSON::Object& element, const FreeTextSearches& searches);
  /// Every search finds its member and matches its value; a null search never does.
  static bool findContainedAttributePairs(const Poco::JSON::Object& element, const AttributeSearches& searches);
};

}  // namespace Command

/// A new object with the members of object; nested objects and arrays are shared, not copied.
Poco::SharedPtr<Poco::JSON::Object> copyObject(const Poco::JSON::Object& object);

}  // namespace Zuno
