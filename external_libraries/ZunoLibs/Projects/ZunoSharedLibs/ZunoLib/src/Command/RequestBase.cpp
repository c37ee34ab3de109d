/*
 * Turns a URL path's query parameters into render and search criteria kept by kind. initialize
 * clears both maps, reads the query and passes each parameter to addParameter, which builds a
 * criterion that addIfValid keeps only when it is valid. Paging values are gathered during the
 * loop and become one Paging after it. A refused parameter marks the URL path invalid but does not
 * stop later parameters from being read. The has*Criteria queries look up a kind by the run-time
 * name of its class, the same key addIfValid stores under.
 */
#include "Command/RequestBase.h"

#include <Poco/Exception.h>

#include "Command/Query/AnyValueSearch.h"
#include "Command/Query/AttributeValueSearch.h"
#include "Command/Query/FilterParameter.h"
#include "Command/Query/LevelExpansion.h"
#include "Command/Query/Paging.h"
#include "Command/Query/PropertyExpansion.h"
#include "Command/Query/QueryText.h"
#include "Command/Query/SortingParameter.h"
#include "Logging/Log.h"

namespace Zuno {
namespace Command {

namespace {

// addIfValid creates a key only while pushing an entry, so a key that is present always has at
// least one criterion.
template <typename T, typename B>
bool holds(const std::map<std::string, std::vector<Poco::SharedPtr<B>>>& criteria)
{
  return criteria.count(typeid(T).name()) != 0;
}

}  // namespace

// m_urlPath stays default and initialize never runs, so both maps stay empty.
RequestBase::RequestBase() = default;

RequestBase::RequestBase(const Poco::URI& uri) : m_urlPath(uri)
{
  initialize();
}

RequestBase::RequestBase(const UrlPath& urlPath) : m_urlPath(urlPath)
{
  initialize();
}

RequestBase::RequestBase(const std::string& uri) : m_urlPath(Poco::URI(uri))
{
  initialize();
}

RequestBase::~RequestBase() = default;

void RequestBase::initializeFromUri(const Poco::URI& uri)
{
  // An equal URI keeps the present criteria and validity without parsing again.
  if (uri != m_urlPath.getURI())
  {
    m_urlPath = UrlPath(uri);
    initialize();
  }
}

void RequestBase::initialize()
{
  // The maps are cleared first so a reparse never mixes criteria of the old query with those of
  // the new one.
  m_renderCriteria.clear();
  m_searchCriteria.clear();

  Poco::URI::QueryParameters parameters;
  try
  {
    parameters = m_urlPath.getQueryParameters();
  }
  catch (const Poco::Exception& exception)
  {
    ZUNO_LOG_WARNING << "Request initilisation failed due to: " << exception.displayText() << '\n';
    m_urlPath.setCharacteristicInvalid();
    return;
  }
  // This is tested before the reserved keyword, so a reserved URL without a query stays valid.
  if (parameters.empty())
  {
    return;
  }
  if (m_urlPath.isReservedKeyword())
  {
    m_urlPath.setCharacteristicInvalid();
    return;
  }

  std::string offset;
  std::string limit;
  // Paging halves are only collected here. One Paging is built after the loop, so $offset and
  // $limit combine whatever their order in the query.
  for (const auto& parameter : parameters)
  {
    if (!addParameter(parameter.first, parameter.second, offset, limit))
    {
      m_urlPath.setCharacteristicInvalid();
    }
  }
  // When only one of them is given, the other reaches Paging as empty text.
  if (!offset.empty() || !limit.empty())
  {
    if (!addIfValid(m_renderCriteria, Poco::SharedPtr<Paging>(new Paging(offset, limit))))
    {
      m_urlPath.setCharacteristicInvalid();
    }
  }
}

bool RequestBase::addParameter(const std::string& name, const std::string& value, std::string& offset, std::string& limit)
{
  if (name == UrlPath::QUERY_FIELDS)
  {
    return addIfValid(m_renderCriteria, Poco::SharedPtr<FilterParameter>(new FilterParameter(value)));
  }
  if (name == UrlPath::QUERY_SORTBY)
  {
    // A second $sortby, or an empty one, is refused, and the first one stays.
    if (value.empty() || hasSortbyCriteria())
    {
      return false;
    }
    return addIfValid(m_renderCriteria, Poco::SharedPtr<SortingParameter>(new SortingParameter(value)));
  }
  if (name == UrlPath::QUERY_EXPAND)
  {
    // Level and property expansion exclude each other: once either is kept, any further $expand is
    // refused.
    if (value.empty() || hasExpandCriteria() || hasPropertyExpandCriteria())
    {
      return false;
    }
    int level = 0;
    // A value parseInteger accepts, such as "2", becomes a LevelExpansion, and other text, such as
    // "name", a PropertyExpansion. Only the text is passed on; level is not used.
    if (parseInteger(value, level))
    {
      return addIfValid(m_renderCriteria, Poco::SharedPtr<LevelExpansion>(new LevelExpansion(value)));
    }
    return addIfValid(m_renderCriteria, Poco::SharedPtr<PropertyExpansion>(new PropertyExpansion(value)));
  }
  if (name == UrlPath::QUERY_PAGING_OFFSET || name == UrlPath::QUERY_PAGING_LIMIT)
  {
    std::string& text = name == UrlPath::QUERY_PAGING_OFFSET ? offset : limit;
    // Each of $offset and $limit may appear once and must not be empty; its text waits for the
    // Paging built in initialize.
    if (value.empty() || !text.empty())
    {
      return false;
    }
    text = value;
    return true;
  }
  if (name == UrlPath::QUERY_FREETEXT_SEARCH)
  {
    return addIfValid(m_searchCriteria, Poco::SharedPtr<AnyValueSearch>(new AnyValueSearch(value)));
  }
  // An attribute search is refused only for a query value beyond the length cap.
  return addIfValid(m_searchCriteria, Poco::SharedPtr<AttributeValueSearch>(new AttributeValueSearch(name, value)));
}

bool RequestBase::hasFieldsCriteria() const
{
  return holds<FilterParameter>(m_renderCriteria);
}

bool RequestBase::hasSortbyCriteria() const
{
  return holds<SortingParameter>(m_renderCriteria);
}

bool RequestBase::hasPagingCriteria() const
{
  return holds<Paging>(m_renderCriteria);
}

bool RequestBase::hasExpandCriteria() const
{
  return holds<LevelExpansion>(m_renderCriteria);
}

bool RequestBase::hasPropertyExpandCriteria() const
{
  return holds<PropertyExpansion>(m_renderCriteria);
}

bool RequestBase::hasFreetextCriteria() const
{
  return holds<AnyValueSearch>(m_searchCriteria);
}

bool RequestBase::hasAttributeCriteria() const
{
  return holds<AttributeValueSearch>(m_searchCriteria);
}

int RequestBase::getExpansionLevel() const
{
  // Entries come through the cast in extractCriteria. A null one raises Poco::NullPointerException
  // instead of being dereferenced.
  std::vector<Poco::SharedPtr<LevelExpansion>> levels;
  extractCriteria(levels, m_renderCriteria);
  if (levels.empty())
  {
    return 0;
  }
  if (levels.size() > 1)
  {
    ZUNO_LOG_WARNING << "Multiple expansion levels found!" << '\n';
  }
  if (levels.front().isNull())
  {
    throw Poco::NullPointerException();
  }
  return levels.front()->getLevel();
}

bool RequestBase::getExpansionProperties(std::vector<std::string>& out) const
{
  // getFirstCriterion searches only the render criteria, which is where addParameter keeps
  // PropertyExpansion.
  const Poco::SharedPtr<PropertyExpansion> properties = getFirstCriterion<PropertyExpansion>();
  if (properties.isNull())
  {
    return false;
  }
  // out is replaced, not appended to, and is left untouched when false is returned.
  out = properties->getFieldsExpansion();
  return true;
}

}  // namespace Command
}  // namespace Zuno
