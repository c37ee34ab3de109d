#include "Command/Query/QueryFilterJSON.h"

#include <string>

#include "Command/Query/AnyValueSearch.h"
#include "Command/Query/AttributeValueSearch.h"
#include "Command/Query/ExpandParameter.h"
#include "Command/Query/FilterParameter.h"
#include "Command/Query/JsonObjectCompare.h"
#include "Command/Query/LevelExpansion.h"
#include "Command/Query/Paging.h"
#include "Command/Query/PropertyExpansion.h"
#include "Command/Query/QueryText.h"
#include "Command/Query/SortingFilter.h"
#include "Command/Query/SortingParameter.h"
#include "Command/RequestBase.h"
#include "Logging/Log.h"
#include "Util/JSONTools.h"

namespace Zuno {
namespace Command {

namespace {

// The request's level expansion, else its property expansion, else null.
Poco::SharedPtr<ExpandParameter> expansionOf(const RequestBase& request)
{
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
  RequestBase::extractCriteria(fields, request.getRenderCriteria());
  return fields.empty() ? Poco::SharedPtr<FilterParameter>() : fields.front();
}

}  // namespace

void QueryFilterJSON::filterJSONArrayByQuery(const Poco::JSON::Array& in, const RequestBase& request,
                                             Poco::JSON::Array& out, Poco::SharedPtr<Poco::JSON::Object>& paging,
                                             DefaultPaging defaultPaging)
{
  AttributeSearches attributeSearches;
  FreeTextSearches freeTextSearches;
  RequestBase::extractCriteria(attributeSearches, request.getSearchCriteria());
  RequestBase::extractCriteria(freeTextSearches, request.getSearchCriteria());
  const bool searching = !attributeSearches.empty() || !freeTextSearches.empty();

  Objects list;
  list.reserve(in.size());
  for (const auto& element : in)
  {
    const Poco::JSON::Object* object = Util::JSONTools::extractJsonObject(element);
    if (object != nullptr && (!searching || applyResourceSearch(*object, attributeSearches, freeTextSearches)))
    {
      list.push_back(copyObject(*object));
    }
  }

  // Without $sortby every element compares equal under the default order, and the stable
  // sort would leave the list as it is: no need to run it.
  const Poco::SharedPtr<SortingParameter> sorting = request.getFirstCriterion<SortingParameter>();
  if (!sorting.isNull() && sorting->isValid())
  {
    applySorting(*sorting, list);
  }

  Poco::SharedPtr<Paging> window = request.getFirstCriterion<Paging>();
  if (window.isNull() && defaultPaging == WITH_DEFAULT_PAGING && list.size() > Paging::PAGING_LIMIT_DEFAULT)
  {
    window = new Paging(Paging::createDefaultPaging());
  }
  if (!window.isNull() && window->isValid())
  {
    applyPaging(request, *window, list, paging);
  }

  const Poco::SharedPtr<FilterParameter> fields = fieldsOf(request);
  if (!fields.isNull() && fields->isValid())
  {
    for (auto& object : list)
    {
      fields->applyFilter(*object);
    }
  }

  const Poco::SharedPtr<ExpandParameter> expansion = expansionOf(request);
  out.clear();
  for (auto& object : list)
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
  filterJSONArrayByQuery(in, request, out, paging);
}

void QueryFilterJSON::filterJSONObjectByQuery(const Poco::JSON::Object& in, const RequestBase& request,
                                              Poco::JSON::Object& out)
{
  const Poco::SharedPtr<FilterParameter> fields = fieldsOf(request);
  if (!fields.isNull())
  {
    fields->applyFilter(in, out);
  }
  else if (&in != &out)
  {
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
  return findContainedAttributePairs(element, attributeSearches) && findContainedFreetexts(element, freeTextSearches);
}

void QueryFilterJSON::applyPaging(const RequestBase& request, const Paging& paging, Objects& list,
                                  Poco::SharedPtr<Poco::JSON::Object>& pagingBlock)
{
  if (!paging.isValid())
  {
    ZUNO_LOG_ERROR << "Cannot apply invalid paging query" << '\n';
    return;
  }
  const std::size_t total = list.size();
  Paging::Window window{0, 0};
  if (total != 0)
  {
    window = paging.window(total, [&list](std::size_t i) { return idTextOf(*list[i]); });
    if (window.count < total)
    {
      list = Objects(list.begin() + window.start, list.begin() + window.start + window.count);
    }
  }
  const std::string firstId = list.empty() ? std::string() : idTextOf(*list.front());
  pagingBlock = new Poco::JSON::Object();
  paging.createPagingInfo(request, firstId, window, static_cast<std::uint32_t>(total), *pagingBlock);
}

void QueryFilterJSON::applySorting(const SortingParameter& sorting, Objects& list)
{
  if (!sorting.isValid())
  {
    ZUNO_LOG_ERROR << "Cannot apply invalid sorting query" << '\n';
    return;
  }
  SortingFilter<Objects, JsonObjectCompare>(JsonObjectCompare(sorting)).sort(list);
}

bool QueryFilterJSON::findContainedFreetexts(const Poco::JSON::Object& element, const FreeTextSearches& searches)
{
  for (const auto& search : searches)
  {
    if (search.isNull())
    {
      return false;
    }
    bool found = false;
    for (const auto& member : element)
    {
      if (search->match(member.second))
      {
        found = true;
        break;
      }
    }
    if (!found)
    {
      return false;
    }
  }
  return true;
}

bool QueryFilterJSON::findContainedAttributePairs(const Poco::JSON::Object& element, const AttributeSearches& searches)
{
  for (const auto& search : searches)
  {
    if (search.isNull() || !element.has(search->getAttributeName()) ||
        !search->match(element.get(search->getAttributeName())))
    {
      return false;
    }
  }
  return true;
}

bool QueryFilterJSON::findContainedFields(const Poco::JSON::Object& element, const RenderCriteria* criteria)
{
  if (criteria == nullptr)
  {
    ZUNO_LOG_ERROR << "Received invalid pointer for FieldFilter" << '\n';
    return false;
  }
  for (const auto& criterion : *criteria)
  {
    const Poco::SharedPtr<FilterParameter> fields = criterion.cast<FilterParameter>();
    if (fields.isNull())
    {
      continue;
    }
    bool named = false;
    for (const FilterField& field : fields->getFields())
    {
      if (element.has(field.getName()))
      {
        named = true;
        break;
      }
    }
    if (!named)
    {
      return false;
    }
  }
  return true;
}

}  // namespace Command

Poco::SharedPtr<Poco::JSON::Object> copyObject(const Poco::JSON::Object& object)
{
  return new Poco::JSON::Object(object);
}

}  // namespace Zuno
