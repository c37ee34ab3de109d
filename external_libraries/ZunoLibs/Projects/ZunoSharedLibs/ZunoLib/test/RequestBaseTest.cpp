/*
 * Tests how RequestBase turns a URL into render criteria (fields, sorting, paging, expansion level
 * or properties) and search criteria (free text and per attribute), and whether its path counts as
 * valid. summary writes every criterion on one line, so the parameterised table compares strings.
 * Further tests cover the first-criterion accessors, the presence checks, parsing a new URI into
 * an existing request, and URLs that cannot be decoded.
 */
#include "Command/RequestBase.h"

#include <string>
#include <vector>

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include "Command/Query/AnyValueSearch.h"
#include "Command/Query/AttributeValueSearch.h"
#include "Command/Query/FilterParameter.h"
#include "Command/Query/LevelExpansion.h"
#include "Command/Query/Paging.h"
#include "Command/Query/PropertyExpansion.h"
#include "Command/Query/SortingParameter.h"

namespace Zuno {
namespace Command {
namespace {

template <typename T>
std::vector<Poco::SharedPtr<T>> render(const RequestBase& request)
{
  std::vector<Poco::SharedPtr<T>> out;
  // extractCriteria keeps only the render criteria of type T, in query order.
  RequestBase::extractCriteria(out, request.getRenderCriteria());
  return out;
}

template <typename T>
std::vector<Poco::SharedPtr<T>> search(const RequestBase& request)
{
  std::vector<Poco::SharedPtr<T>> out;
  RequestBase::extractCriteria(out, request.getSearchCriteria());
  return out;
}

std::string joined(const std::vector<std::string>& texts)
{
  std::string result;
  for (const std::string& text : texts)
  {
    result += (result.empty() ? "" : ",") + text;
  }
  return result;
}

// Every criterion of a request in one line, kind by kind in a fixed order, each kind in query
// order: the form the table below states its expectations in.
std::string summary(const RequestBase& request)
{
  // Kinds are listed in the loops' fixed order, whatever their order in the URL.
  std::vector<std::string> parts;
  for (const auto& fields : render<FilterParameter>(request))
  {
    std::vector<std::string> names;
    for (const FilterField& field : fields->getFields())
    {
      names.push_back(field.getName());
    }
    parts.push_back("fields:" + joined(names));
  }
  for (const auto& sorting : render<SortingParameter>(request))
  {
    std::vector<std::string> names;
    for (const OrderedField& field : sorting->getFields())
    {
      names.push_back((field.isOrderDescending() ? "-" : "") + field.getName());
    }
    parts.push_back("sort:" + joined(names));
  }
  for (const auto& paging : render<Paging>(request))
  {
    // Written as offset/limit. A missing $limit shows as 25 and a missing $offset as 0, as the
    // table expects.
    parts.push_back("paging:" + std::to_string(paging->getNumberOffset()) + "/" + std::to_string(paging->getLimit()));
  }
  for (const auto& level : render<LevelExpansion>(request))
  {
    parts.push_back("level:" + std::to_string(level->getLevel()));
  }
  for (const auto& properties : render<PropertyExpansion>(request))
  {
    parts.push_back("expand:" + joined(properties->getFieldsExpansion()));
  }
  for (const auto& freeText : search<AnyValueSearch>(request))
  {
    parts.push_back("q:" + joined(freeText->getSearchValues()));
  }
  for (const auto& attribute : search<AttributeValueSearch>(request))
  {
    // An attribute search shows as name=values; unknown "$" parameters also appear here.
    parts.push_back(attribute->getAttributeName() + "=" + joined(attribute->getSearchValues()));
  }
  std::string result;
  for (const std::string& part : parts)
  {
    result += (result.empty() ? "" : " ") + part;
  }
  return result;
}

struct CriteriaCase
{
  std::string url;
  bool valid;
  std::string criteria;
};

class RequestCriteriaTest : public ::testing::TestWithParam<CriteriaCase>
{
};

TEST_P(RequestCriteriaTest, QueryParametersBecomeCriteria)
{
  const RequestBase request(GetParam().url);
  EXPECT_EQ(GetParam().valid, request.getUrlPath().isValid()) << GetParam().url;
  EXPECT_EQ(GetParam().criteria, summary(request)) << GetParam().url;
}

// An empty value or an overlong one is dropped and makes the path invalid, while the other
// criteria are kept. A repeated single-use parameter keeps its first value and is invalid. A level
// above 3 is rejected. "$foo" and "$Fields" become attribute searches. A decoded "[" or "(" is
// kept as plain text.
INSTANTIATE_TEST_SUITE_P(
  Urls, RequestCriteriaTest,
  ::testing::Values(
    CriteriaCase{"/api/v1/svc/res", true, ""},
    CriteriaCase{"/api/v1/svc/res?$q=abc,de%25&$q=x", true, "q:abc,de% q:x"},
    CriteriaCase{"/api/v1/svc/res?name=ab%25&type=1,2", true, "name=ab% type=1,2"},
    CriteriaCase{"/api/v1/svc/res?$fields=name,value&$fields=uri", true, "fields:name,value fields:uri"},
    CriteriaCase{"/api/v1/svc/res?$fields=a,,b", false, ""},
    CriteriaCase{"/api/v1/svc/res?$sortby=-name,type", true, "sort:-name,type"},
    CriteriaCase{"/api/v1/svc/res?$sortby=a&$sortby=b", false, "sort:a"},
    CriteriaCase{"/api/v1/svc/res?$sortby=", false, ""},
    CriteriaCase{"/api/v1/svc/res?$expand=2", true, "level:2"},
    CriteriaCase{"/api/v1/svc/res?$expand=name,uri", true, "expand:name,uri"},
    CriteriaCase{"/api/v1/svc/res?$expand=4", false, ""},
    CriteriaCase{"/api/v1/svc/res?$expand=1&$expand=name", false, "level:1"},
    CriteriaCase{"/api/v1/svc/res?$expand=", false, ""},
    CriteriaCase{"/api/v1/svc/res?$offset=2&$limit=10", true, "paging:2/10"},
    CriteriaCase{"/api/v1/svc/res?$limit=10", true, "paging:0/10"},
    CriteriaCase{"/api/v1/svc/res?$limit=", false, ""},
    CriteriaCase{"/api/v1/svc/res?$offset=1&$offset=2", false, "paging:1/25"},
    CriteriaCase{"/api/v1/svc/res?$offset=abc", false, ""},
    CriteriaCase{"/api/v1/svc/res?$foo=1", true, "$foo=1"},
    CriteriaCase{"/api/v1/svc/res?$Fields=name", true, "$Fields=name"},
    CriteriaCase{"/api/v1/svc/res?$q=", false, ""},
    CriteriaCase{"/api/v1/svc/res?$q=%5Babc&name=x", true, "q:[abc name=x"},
    CriteriaCase{"/api/v1/svc/res?$q=(&name=%5Bab%25", true, "q:( name=[ab%"},
    CriteriaCase{"/api/v1/svc/res?$q=" + std::string(AbstractValueSearch::MAX_QUERY_VALUE_LENGTH + 1, 'a') +
                   "&name=x",
                 false, "name=x"},
    CriteriaCase{"/api/v1/svc/res?name=" + std::string(AbstractValueSearch::MAX_QUERY_VALUE_LENGTH + 1, 'a'), false,
                 ""},
    CriteriaCase{"/api/v1/svc/res?name=" + std::string(AbstractValueSearch::MAX_QUERY_VALUE_LENGTH, 'a'), true,
                 "name=" + std::string(AbstractValueSearch::MAX_QUERY_VALUE_LENGTH, 'a')},
    CriteriaCase{"/svc/res?$sortby=a&x=1", true, "sort:a x=1"},
    CriteriaCase{"/api/v1/svc/id?x=1", false, ""},
    CriteriaCase{"/api/v1/svc/id", true, ""},
    CriteriaCase{"/api/v1/a/b/c/d?x=1", false, "x=1"}));

TEST(RequestBaseTest, ExpansionsAreReadFromTheirFirstCriterion)
{
  const RequestBase level("/svc/res?$expand=2");
  EXPECT_TRUE(level.hasExpandCriteria());
  // With only a level given, getExpansionProperties reports false and leaves the vector's contents
  // untouched.
  EXPECT_EQ(2, level.getExpansionLevel());
  std::vector<std::string> properties{"kept"};
  EXPECT_FALSE(level.getExpansionProperties(properties));
  EXPECT_EQ((std::vector<std::string>{"kept"}), properties);

  const RequestBase named("/svc/res?$expand=name,uri");
  EXPECT_TRUE(named.hasPropertyExpandCriteria());
  // With named properties, the level reads 0.
  EXPECT_EQ(0, named.getExpansionLevel());
  EXPECT_TRUE(named.getExpansionProperties(properties));
  EXPECT_EQ((std::vector<std::string>{"name", "uri"}), properties);
  EXPECT_FALSE(named.getFirstCriterion<PropertyExpansion>().isNull());
  EXPECT_TRUE(named.getFirstCriterion<SortingParameter>().isNull());
}

TEST(RequestBaseTest, PresenceTestsNameTheKindsHeld)
{
  const RequestBase none("/svc/res");
  EXPECT_FALSE(none.hasAnyCriteria());
  const RequestBase all("/svc/res?$fields=a&$sortby=a&$limit=1&$q=a&a=1");
  EXPECT_TRUE(all.hasRenderCriteria());
  EXPECT_TRUE(all.hasSearchCriteria());
  EXPECT_TRUE(all.hasFieldsCriteria());
  EXPECT_TRUE(all.hasSortbyCriteria());
  EXPECT_TRUE(all.hasPagingCriteria());
  EXPECT_TRUE(all.hasFreetextCriteria());
  EXPECT_TRUE(all.hasAttributeCriteria());
  // No $expand was given, so that one check is false.
  EXPECT_FALSE(all.hasExpandCriteria());
}

TEST(RequestBaseTest, ParsingAgainHappensOnlyForAnotherUri)
{
  RequestBase request("/svc/res?$sortby=a");
  // Passing the same URI again keeps the parsed criteria.
  request.initializeFromUri(Poco::URI("/svc/res?$sortby=a"));
  EXPECT_TRUE(request.hasSortbyCriteria());
  // A different URI replaces both the path and every criterion.
  request.initializeFromUri(Poco::URI("/svc/other?x=1"));
  EXPECT_FALSE(request.hasSortbyCriteria());
  EXPECT_EQ("other", request.getUrlPath().getResource());
  EXPECT_EQ("x=1", summary(request));
}

TEST(RequestBaseTest, UndecodableUrlsThrowTheUriSyntaxError)
{
  // "%zz" is no valid escape, so Poco's URI decoding throws SyntaxException, both in the query and
  // in the path.
  EXPECT_THROW(RequestBase("/svc/res?x=%zz"), Poco::SyntaxException);
  EXPECT_THROW(RequestBase("/api/v1/%zz"), Poco::SyntaxException);
  // A default UrlPath is invalid and yields no criteria.
  const RequestBase empty{UrlPath()};
  EXPECT_FALSE(empty.getUrlPath().isValid());
  EXPECT_FALSE(empty.hasAnyCriteria());
}

}  // namespace
}  // namespace Command
}  // namespace Zuno
