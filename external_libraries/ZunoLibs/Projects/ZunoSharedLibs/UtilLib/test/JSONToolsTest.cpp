/*
 * Tests JSONTools, replaceStringInString and AccessibleStringStream. They check which
 * dynamic-value contents count as arrays or objects, and how parsing treats malformed, empty and
 * non-object text. They check that built objects stringify compactly with sorted keys. They trace
 * the moving end bound of replaceStringInString case by case, and they check that certificate line
 * breaks round-trip through '#' to LF.
 */
#include "Util/JSONTools.h"

#include <sstream>

#include <Poco/Exception.h>
#include <Poco/JSON/Stringifier.h>
#include <gtest/gtest.h>

#include "Util/AccessibleStringStream.h"

namespace Zuno {
namespace Util {
namespace {

// Stringifies without indentation, so expected strings can be compared byte for byte.
std::string compact(const Poco::JSON::Object& object)
{
  std::ostringstream out;
  object.stringify(out);
  return out.str();
}

TEST(JSONToolsTest, ArraysAndObjectsAreRecognisedHeldByValueOrByPointer)
{
  Poco::JSON::Array::Ptr array(new Poco::JSON::Array());
  Poco::JSON::Object::Ptr object(new Poco::JSON::Object());
  const Poco::Dynamic::Var arrayByPointer(array);
  // Holds a copy of the array itself rather than a Ptr, which exercises the by-value branch.
  const Poco::Dynamic::Var arrayByValue(*array);
  const Poco::Dynamic::Var objectByPointer(object);
  // An empty Ptr still counts as an object: testJsonObject returns true and writes null.
  const Poco::Dynamic::Var emptyObjectPointer(Poco::JSON::Object::Ptr{});
  const Poco::Dynamic::Var text(std::string("[]"));
  const Poco::Dynamic::Var empty;

  EXPECT_EQ(array.get(), JSONTools::extractJsonArray(arrayByPointer));
  EXPECT_EQ(&arrayByValue.extract<Poco::JSON::Array>(), JSONTools::extractJsonArray(arrayByValue));
  EXPECT_EQ(object.get(), JSONTools::extractJsonObject(objectByPointer));
  // An object, a string of JSON text and an empty value are all rejected as arrays.
  for (const auto* other : {&objectByPointer, &text, &empty})
  {
    EXPECT_EQ(nullptr, JSONTools::extractJsonArray(*other));
    EXPECT_FALSE(JSONTools::testJsonArray(*other, nullptr));
  }
  EXPECT_EQ(nullptr, JSONTools::extractJsonObject(arrayByPointer));

  // out starts non-null, so the test can tell whether it was written.
  const Poco::JSON::Object* out = object.get();
  EXPECT_TRUE(JSONTools::testJsonObject(emptyObjectPointer, &out));
  EXPECT_EQ(nullptr, out);
  out = object.get();
  // On failure out keeps its earlier value.
  EXPECT_FALSE(JSONTools::testJsonObject(text, &out));
  EXPECT_EQ(object.get(), out);
  EXPECT_TRUE(JSONTools::testJsonArray(arrayByValue, nullptr));
}

TEST(JSONToolsTest, ParsingGivesObjectsRefusesMalformedTextAndThrowsForOtherValues)
{
  Poco::JSON::Object::Ptr untouched(new Poco::JSON::Object());
  Poco::JSON::Object::Ptr out = untouched;

  // Malformed and empty text both return false and leave out pointing at the original object.
  EXPECT_FALSE(JSONTools::parseJSONString("{", out));
  EXPECT_FALSE(JSONTools::parseJSONString("", out));
  EXPECT_EQ(untouched.get(), out.get());
  // Valid array text parses but throws at extract, still without assigning out.
  EXPECT_THROW(JSONTools::parseJSONString("[1,2]", out), Poco::BadCastException);
  EXPECT_EQ(untouched.get(), out.get());

  EXPECT_TRUE(JSONTools::parseJSONString("{}", out));
  EXPECT_NE(untouched.get(), out.get());
  EXPECT_EQ(0u, out->size());
  EXPECT_TRUE(JSONTools::parseJSONString(R"({"b":1,"a":{"c":[true]}})", out));
  // Keys come out sorted, a before b, not in the parsed order.
  EXPECT_EQ(R"({"a":{"c":[true]},"b":1})", compact(*out));
}

TEST(JSONToolsTest, BuiltObjectsAndArraysWriteCompactlyInKeyOrder)
{
  auto object = JSONTools::createZunoObject("7", "channel", "/api/v1/veldran/channels/7");
  JSONTools::addJsonArray(object.get(), "texts", std::vector<std::string>{"b", "a"});
  JSONTools::addJsonArray(object.get(), "ints", std::vector<int>{3, -1});
  JSONTools::addJsonArray(object.get(), "flags", std::vector<bool>{true, false});
  JSONTools::addJsonArray(object.get(), "numbers", std::vector<double>{1.5});
  JSONTools::addJsonArray(object.get(), "objects", std::vector<Poco::JSON::Object::Ptr>{JSONTools::createZunoObject("1", "n", "u")});
  // Setting ints again replaces the earlier array, so only [4] remains.
  JSONTools::addJsonArray(object.get(), "ints", std::vector<int>{4});
  // A null object is ignored without error.
  JSONTools::addJsonArray(nullptr, "ignored", std::vector<int>{4});

  // All keys appear in sorted order, including id, name and uri from createZunoObject.
  EXPECT_EQ(R"({"flags":[true,false],"id":"7","ints":[4],"name":"channel","numbers":[1.5],)"
            R"("objects":[{"id":"1","name":"n","uri":"u"}],"texts":["b","a"],"uri":"/api/v1/veldran/channels/7"})",
            compact(*object));
}

struct ReplaceCase
{
  std::string text;
  std::string from;
  std::string to;
  unsigned start;
  unsigned end;
  std::string expected;
};

class ReplaceStringInStringTest : public ::testing::TestWithParam<ReplaceCase>
{
};

TEST_P(ReplaceStringInStringTest, ReplacesOccurrencesStartingWithinTheMovingRange)
{
  auto c = GetParam();
  replaceStringInString(c.text, c.from, c.to, c.start, c.end);
  EXPECT_EQ(c.expected, c.text);
}

// Second case: X at 1 becomes YY and end moves from 2 to 3, so the second X, now at 4, lies past
// it. Fourth case: end falls from 5 to 4 after the first XX, and the second XX, now at 3, still
// fits. The XX to XX case ends because the search resumes past the inserted text.
INSTANTIATE_TEST_SUITE_P(Cases, ReplaceStringInStringTest,
                         ::testing::Values(ReplaceCase{"aXbXc", "X", "YY", 0, 3, "aYYbYYc"},
                                           ReplaceCase{"aXbXc", "X", "YY", 0, 2, "aYYbXc"},
                                           ReplaceCase{"aXbXc", "X", "YY", 2, 9, "aXbYYc"},
                                           ReplaceCase{"aXXbXXc", "XX", "Y", 0, 5, "aYbYc"},
                                           ReplaceCase{"aXXXb", "XX", "XX", 0, 9, "aXXXb"},
                                           ReplaceCase{"abXYc", "XY", "", 0, 2, "abc"},
                                           ReplaceCase{"abXYc", "XY", "", 0, 1, "abXYc"},
                                           ReplaceCase{"abc", "", "Z", 0, 3, "abc"}));

TEST(CertificateEscapeTest, LineBreaksOfTheCertificateValueBecomeMarksAndComeBackAsLineFeeds)
{
  // The breaks in name and x, before and after the certificate, stay CRLF; the text contains CRLF,
  // so CRLF is the pattern.
  std::string text = "{\"name\":\"a\r\nb\",\"certificate\":\"L1\r\nL2\r\nL3\",\"x\":\"y\r\nz\"}";
  JSONTools::escapeMultilinesInCertJson(text);
  EXPECT_EQ("{\"name\":\"a\r\nb\",\"certificate\":\"L1#L2#L3\",\"x\":\"y\r\nz\"}", text);

  // Unescaping gives LF rather than the original CRLF and changes only '#' characters.
  JSONTools::unescapeMultilinesInCertJson(text);
  EXPECT_EQ("{\"name\":\"a\r\nb\",\"certificate\":\"L1\nL2\nL3\",\"x\":\"y\r\nz\"}", text);

  // Without any CRLF in the text, LF is the pattern.
  std::string unix = "{\"certificate\":\"L1\nL2\"}";
  JSONTools::escapeMultilinesInCertJson(unix);
  EXPECT_EQ("{\"certificate\":\"L1#L2\"}", unix);

  // A missing certificate key, or a value with no closing quote, leaves the text unchanged.
  for (std::string unchanged : {std::string("{\"key\":\"L1\nL2\"}"), std::string("{\"certificate\":\"L1\nL2")})
  {
    const std::string before = unchanged;
    JSONTools::escapeMultilinesInCertJson(unchanged);
    EXPECT_EQ(before, unchanged);
  }
}

TEST(AccessibleStringStreamTest, WrittenBytesAreReadableInPlace)
{
  // Size is 0 before any write; afterwards data and size cover exactly what was written.
  AccessibleStringStream stream;
  EXPECT_EQ(0u, stream.size());
  stream << "{\"a\":" << 1 << '}';
  EXPECT_EQ("{\"a\":1}", std::string(stream.data(), stream.size()));
}

}  // namespace
}  // namespace Util
}  // namespace Zuno
