#pragma once

#include <map>
#include <string>
#include <typeinfo>
#include <vector>

#include <Poco/SharedPtr.h>
#include <Poco/URI.h>

#include "Command/Query/RenderCriterion.h"
#include "Command/Query/SearchCriterion.h"
#include "Command/UrlPath.h"

namespace Zuno {
namespace Command {

/// A request's URL path with the criteria its query parameters become: render criteria
/// ($fields, $sortby, $offset/$limit, $expand) and search criteria ($q, any other name as an
/// attribute search). Criteria are kept by kind (the run-time name of their class) in query
/// order.
///
/// A parameter the rules refuse, or a query that cannot be read, makes the URL path invalid
/// (characteristic 0); a URL naming a reserved keyword takes no query at all. Client text
/// never leaves as an exception from the criteria: search values are literal text (only the
/// wildcard "%" has a meaning), and a search whose query value is too long is refused like any
/// other parameter.
///
/// Threads: built and read on the thread that handles the request; criteria are immutable and
/// may be shared read-only.
class RequestBase
{
public:
  using RenderCriteria = std::map<std::string, std::vector<Poco::SharedPtr<RenderCriterion>>>;
  using SearchCriteria = std::map<std::string, std::vector<Poco::SharedPtr<SearchCriterion>>>;

  /// An empty, invalid URL path and no criteria.
  RequestBase();
  explicit RequestBase(const Poco::URI& uri);
  explicit RequestBase(const UrlPath& urlPath);
  /// Poco::SyntaxException when the text is no URI.
  explicit RequestBase(const std::string& uri);
  virtual ~RequestBase();

  /// Parses again from uri unless it is the stored one.
  void initializeFromUri(const Poco::URI& uri);
  /// Rebuilds both criteria maps from the URL path's query.
  void initialize();

  const Poco::URI& getUri() const { return m_urlPath.getURI(); }
  const UrlPath& getUrlPath() const { return m_urlPath; }
  const RenderCriteria& getRenderCriteria() const { return m_renderCriteria; }
  const SearchCriteria& getSearchCriteria() const { return m_searchCriteria; }

  bool hasAnyCriteria() const { return hasRenderCriteria() || hasSearchCriteria(); }
  bool hasRenderCriteria() const { return !m_renderCriteria.empty(); }
  bool hasSearchCriteria() const { return !m_searchCriteria.empty(); }
  bool hasFieldsCriteria() const;
  bool hasSortbyCriteria() const;
  bool hasPagingCriteria() const;
  bool hasExpandCriteria() const;
  bool hasPropertyExpandCriteria() const;
  bool hasFreetextCriteria() const;
  bool hasAttributeCriteria() const;

  /// Appends every criterion of class T kept in criteria, in query order (an entry of another
  /// class as an empty pointer); out is not cleared first.
  template <typename T, typename B>
  static void extractCriteria(std::vector<Poco::SharedPtr<T>>& out,
                              const std::map<std::string, std::vector<Poco::SharedPtr<B>>>& criteria)
  {
    const auto found = criteria.find(typeid(T).name());
    if (found == criteria.end())
    {
      return;
    }
    for (const Poco::SharedPtr<B>& criterion : found->second)
    {
      out.push_back(criterion.template cast<T>());
    }
  }

  /// The first render criterion of class T, or null.
  template <typename T>
  Poco::SharedPtr<T> getFirstCriterion() const
  {
    const auto found = m_renderCriteria.find(typeid(T).name());
    if (found == m_renderCriteria.end() || found->second.empty())
    {
      return Poco::SharedPtr<T>();
    }
    return found->second.front().template cast<T>();
  }

  /// The level of the first level expansion, 0 without one (a warning when there are several).
  int getExpansionLevel() const;
  /// out := the property names of the first property expansion; false without one.
  bool getExpansionProperties(std::vector<std::string>& out) const;

protected:
  UrlPath m_urlPath;

private:
  /// Keeps the criterion under its kind when it is valid; returns whether it is.
  template <typename T, typename B>
  static bool addIfValid(std::map<std::string, std::vector<Poco::SharedPtr<B>>>& criteria, const Poco::SharedPtr<T>& criterion)
  {
    if (!criterion->isValid())
    {
      return false;
    }
    criteria[typeid(T).name()].push_back(criterion);
    return true;
  }

  /// Reads one query parameter; false when the rules refuse it.
  bool addParameter(const std::string& name, const std::string& value, std::string& offset, std::string& limit);

  RenderCriteria m_renderCriteria;
  SearchCriteria m_searchCriteria;
};

}  // namespace Command
}  // namespace Zuno
