/*
 * Runs a collection through the query criteria of a request, then builds the answer array.
 * filterCollectionByQuery keeps positions, not objects: it searches, sorts by precomputed keys and
 * cuts to the paging window. It then copies out only the kept elements through
 * CollectionSource::take, before applying field selection and expansion to those copies and
 * writing them to out. ArraySource adapts a JSON array to that interface, and the remaining static
 * helpers serve callers that already hold copied objects or a single object.
 */
#include "Command/Query/QueryFilterJSON.h"

#include <algorithm>
#include <string>
#include <utility>

#include "Command/Query/AnyValueSearch.h"
#include "Command/Query/AttributeValueSearch.h"
#include "Command/Query/ExpandParameter.h"
#include "Command/Query/FilterParameter.h"
#include "Command/Query/JsonObjectCompare.h"
#include "Command/Query/LevelExpansion.h"
#include "Command/Query/OrderedField.h"
#include "Command/Query/Paging.h"
#include "Command/Query/PropertyExpansion.h"
#include "Command/Query/QueryText.h"
#include "Command/Query/SearchFailedException.h"
#include "Command/Query/SortingFilter.h"
#include "Command/Query/SortingParameter.h"
#include "Command/RequestBase.h"
#include "Command/UrlPath.h"
#include "Logging/Log.h"
#include "Util/JSONTools.h"

namespace Zuno {
namespace Command {

namespace {

// Whether the search matches the value; what a matching throws leaves the search unable to tell,
// and is thrown as the failure of the search the request names (parameter=its value).
template <typename Search>
bool matchOrFail(const Search& search, const std::string& parameter, const Poco::Dynamic::Var& value)
{
  // Any exception from a search, of whatever type, is rethrown as SearchFailedException with the
  // parameter name and the search's query value.
  try
  {
    return search.match(value);
  }
  catch (...)
  {
    throw SearchFailedException(parameter, search.getQueryValue());
  }
}

// The request's level expansion, else its property expansion, else null.
Poco::SharedPtr<ExpandParameter> expansionOf(const RequestBase& request)
{
  // When both are present, the level expansion wins over the property expansion.
  if (request.hasExpandCriteria())
  {
    return request.getFirstCriterion<LevelExpansion>();
  }
  if (request.hasPropertyExpandCriteria())
  {
    return request.getFirstCriterion<PropertyExpansion>();
  }
  return Poco::SharedPtr<ExpandParameter>();
}

Poco::SharedPtr<FilterParameter> fieldsOf(const RequestBase& request)
{
  std::vector<Poco::SharedPtr<FilterParameter>> fields;
  // Only the first field filter among the render criteria is used.
  RequestBase::extractCriteria(fields, request.getRenderCriteria());
  return fields.empty() ? Poco::SharedPtr<FilterParameter>() : fields.front();
}

// Cuts the list, whose elements idOf tells apart by their "id" text, to the paging's window and
// makes the paging block; an invalid paging is logged and changes nothing.
template <typename List, typename IdOf>
void cutToWindow(const RequestBase& request, const Paging& paging, List& list, const IdOf& idOf,
                 Poco::SharedPtr<Poco::JSON::Object>& pagingBlock)
{
  // An invalid paging leaves the list and the paging block untouched.
  if (!paging.isValid())
  {
    ZUNO_LOG_ERROR << "Cannot apply invalid paging query" << '\n';
    return;
  }
  const std::size_t total = list.size();
  Paging::Window window{0, 0};
  // An empty list skips window(), which would otherwise have to run on zero elements, but still
  // gets a paging block with total 0.
  if (total != 0)
  {
    window = paging.window(total, [&list, &idOf](std::size_t i) { return idOf(list[i]); });
    if (window.count < total)
    {
      // The list is replaced by its window slice; a window that covers everything leaves it as it
      // is.
      list = List(list.begin() + window.start, list.begin() + window.start + window.count);
    }
  }
  // offsetId is the id of the first element answered, not of the element the offset named.
  const std::string firstId = list.empty() ? std::string() : idOf(list.front());
  // A new block replaces whatever the caller's pointer held.
  pagingBlock = new Poco::JSON::Object();
  paging.createPagingInfo(request, firstId, window, static_cast<std::uint32_t>(total), *pagingBlock);
}

// The objects of a JSON array, read in place; other elements are left out. Lives for one run
// of the pipeline, which takes its page before it writes the output (that may be the array).
class ArraySource : public CollectionSource
{
public:
  // Positions here count objects only: an array [1, {a}, {b}] gives a source of size 2.
  explicit ArraySource(const Poco::JSON::Array& array)
  {
    m_objects.reserve(array.size());
    for (const auto& element : array)
    {
      if (const Poco::JSON::Object* object = Util::JSONTools::extractJsonObject(element))
      {
        m_objects.push_back(object);
      }
    }
  }

  std::size_t size() const override { return m_objects.size(); }
  // The pointers lead into the input array, which must not change while this source is read.
  const Poco::JSON::Object& element(std::size_t index) override { return *m_objects[index]; }
  // Answered elements are copies, so later field filtering and expansion never touch the input.
  Poco::SharedPtr<Poco::JSON::Object> take(std::size_t index) override { return copyObject(*m_objects[index]); }

private:
  std::vector<const Poco::JSON::Object*> m_objects;
};

}  // namespace

CollectionSource::~CollectionSource() = default;

// The default ignores which members are wanted and returns the whole element; a subclass may read
// fewer.
const Poco::JSON::Object& CollectionSource::members(std::size_t index, const std::vector<std::string>&)
{
  return element(index);
}

std::string CollectionSource::idText(std::size_t index)
{
  return idTextOf(element(index));
}

void QueryFilterJSON::filterJSONArrayByQuery(const Poco::JSON::Array& in, const RequestBase& request,
                                             Poco::JSON::Array& out, Poco::SharedPtr<Poco::JSON::Object>& paging,
                                             DefaultPaging defaultPaging)
{
  ArraySource source(in);
  filterCollectionByQuery(source, request, out, paging, defaultPaging);
}

void QueryFilterJSON::filterCollectionByQuery(CollectionSource& source, const RequestBase& request,
                                              Poco::JSON::Array& out, Poco::SharedPtr<Poco::JSON::Object>& paging,
                                              DefaultPaging defaultPaging)
{
  AttributeSearches attributeSearches;
  FreeTextSearches freeTextSearches;
  // The same search criteria are sorted by type into the two lists.
  RequestBase::extractCriteria(attributeSearches, request.getSearchCriteria());
  RequestBase::extractCriteria(freeTextSearches, request.getSearchCriteria());
  // Without any search every element is kept and none is read here.
  const bool searching = !attributeSearches.empty() || !freeTextSearches.empty();

  // Positions in the source; an element is read whole only to be searched or answered.
  std::vector<std::size_t> list;
  list.reserve(source.size());
  for (std::size_t index = 0; index < source.size(); ++index)
  {
    // Every search must hold for the element; a search that throws aborts the whole call with
    // SearchFailedException.
    if (!searching || applyResourceSearch(source.element(index), attributeSearches, freeTextSearches))
    {
      list.push_back(index);
    }
  }

  // Without $sortby every element compares equal under the default order, and the stable
  // sort would leave the list as it is: no need to run it.
  const Poco::SharedPtr<SortingParameter> sorting = request.getFirstCriterion<SortingParameter>();
  if (!sorting.isNull() && sorting->isValid())
  {
    std::vector<std::string> names;
    for (const OrderedField& field : sorting->getFields())
    {
      names.push_back(field.getName());
    }
    const JsonObjectCompare compare(*sorting);
    std::vector<std::pair<std::size_t, JsonObjectCompare::Key>> keyed;
    keyed.reserve(list.size());
    for (const std::size_t index : list)
    {
      // Each element's sort members are read once; the sort then compares only the Keys.
      keyed.emplace_back(index, compare.keyOf(source.members(index, names)));
    }
    // The stable sort keeps source order among elements that no field tells apart.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [&compare](const std::pair<std::size_t, JsonObjectCompare::Key>& a,
                                const std::pair<std::size_t, JsonObjectCompare::Key>& b) {
                       return compare(a.second, b.second);
                     });
    for (std::size_t i = 0; i < keyed.size(); ++i)
    {
      list[i] = keyed[i].first;
    }
  }

  Poco::SharedPtr<Paging> window = request.getFirstCriterion<Paging>();
  // Example: with WITH_DEFAULT_PAGING and no paging criterion, 30 matches are cut to the first 25,
  // while 25 or fewer get no paging block at all.
  if (window.isNull() && defaultPaging == WITH_DEFAULT_PAGING && list.size() > Paging::PAGING_LIMIT_DEFAULT)
  {
    window = new Paging(Paging::createDefaultPaging());
  }
  // An invalid paging criterion from the request is skipped here, so nothing is cut and no block
  // is made.
  if (!window.isNull() && window->isValid())
  {
    cutToWindow(request, *window, list, [&source](std::size_t index) { return source.idText(index); }, paging);
  }

  Objects page;
  page.reserve(list.size());
  for (const std::size_t index : list)
  {
    // The page is copied before out is cleared, so out may be the input array itself.
    page.push_back(source.take(index));
  }

  const Poco::SharedPtr<FilterParameter> fields = fieldsOf(request);
  // Field selection runs before expansion, so expansion works on the selected members only.
  if (!fields.isNull() && fields->isValid())
  {
    for (auto& object : page)
    {
      fields->applyFilter(*object);
    }
  }

  const Poco::SharedPtr<ExpandParameter> expansion = expansionOf(request);
  // out is cleared only now; an ArraySource over the same array has no reads left at this point.
  out.clear();
  for (auto& object : page)
  {
    if (!expansion.isNull())
    {
      expansion->apply(*object);
    }
    out.add(object);
  }
}

void QueryFilterJSON::filterJSONArrayByQuery(const Poco::JSON::Array& in, const RequestBase& request,
                                             Poco::JSON::Array& out)
{
  Poco::SharedPtr<Poco::JSON::Object> paging;
  // The paging block is built but not passed back to the caller.
  filterJSONArrayByQuery(in, request, out, paging);
}

void QueryFilterJSON::filterJSONObjectByQuery(const Poco::JSON::Object& in, const RequestBase& request,
                                              Poco::JSON::Object& out)
{
  const Poco::SharedPtr<FilterParameter> fields = fieldsOf(request);
  if (!fields.isNull())
  {
    // The filter writes the selected members of in into out.
    fields->applyFilter(in, out);
  }
  else if (&in != &out)
  {
    // The self-check skips assigning an object to itself when the caller passes the same object
    // twice.
    out = in;
  }
  const Poco::SharedPtr<ExpandParameter> expansion = expansionOf(request);
  if (!expansion.isNull())
  {
    expansion->apply(out);
  }
}

bool QueryFilterJSON::applyResourceSearch(const Poco::JSON::Object& element, const AttributeSearches& attributeSearches,
                                          const FreeTextSearches& freeTextSearches)
{
  // Both checks are all_of over their lists, so with no searches every element matches.
  return findContainedAttributePairs(element, attributeSearches) && findContainedFreetexts(element, freeTextSearches);
}

void QueryFilterJSON::applyPaging(const RequestBase& request, const Paging& paging, Objects& list,
                                  Poco::SharedPtr<Poco::JSON::Object>& pagingBlock)
{
  // For lists of already copied objects; ids are read straight from each object.
  cutToWindow(request, paging, list, [](const Poco::SharedPtr<Poco::JSON::Object>& object) { return idTextOf(*object); },
              pagingBlock);
}

void QueryFilterJSON::applySorting(const SortingParameter& sorting, Objects& list)
{
  if (!sorting.isValid())
  {
    ZUNO_LOG_ERROR << "Cannot apply invalid sorting query" << '\n';
    return;
  }
  // The sort and its handling of ties are left to SortingFilter with this comparator.
  SortingFilter<Objects, JsonObjectCompare>(JsonObjectCompare(sorting)).sort(list);
}

bool QueryFilterJSON::findContainedFreetexts(const Poco::JSON::Object& element, const FreeTextSearches& searches)
{
  return std::all_of(searches.begin(), searches.end(), [&element](const FreeTextSearches::value_type& search) {
    // A free-text search needs at least one member value of the element to match; a null search or
    // an element with no members fails it.
    return !search.isNull() && std::any_of(element.begin(), element.end(), [&search](const auto& member) {
             return matchOrFail(*search, UrlPath::QUERY_FREETEXT_SEARCH, member.second);
           });
  });
}

bool QueryFilterJSON::findContainedAttributePairs(const Poco::JSON::Object& element, const AttributeSearches& searches)
{
  return std::all_of(searches.begin(), searches.end(), [&element](const AttributeSearches::value_type& search) {
    // An attribute search fails when the element lacks the attribute, without calling match.
    return !search.isNull() && element.has(search->getAttributeName()) &&
           matchOrFail(*search, search->getAttributeName(), element.get(search->getAttributeName()));
  });
}

}  // namespace Command

// Declared outside Command; ArraySource::take relies on it to hand out objects the caller owns.
Poco::SharedPtr<Poco::JSON::Object> copyObject(const Poco::JSON::Object& object)
{
  return new Poco::JSON::Object(object);
}

}  // namespace Zuno
