#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Command/Query/WildcardMatcher.h"

namespace Zuno {
namespace Command {
namespace {

// Whether the value covers the text, by what a search value means and by nothing the matcher
// does: a run of "%" or "%25" stands for any characters, every other character for itself, and
// no value matches the empty text. A dynamic programme over the value's characters.
bool referenceMatch(const std::string& value, const std::string& text)
{
  if (value.empty() || text.empty())
  {
    return false;
  }
  // covered[j]: whether the value so far covers the first j characters of the text.
  std::vector<bool> covered(text.size() + 1, false);
  covered[0] = true;
  for (std::size_t i = 0; i < value.size();)
  {
    const std::size_t wildcard = value.compare(i, 3, "%25") == 0 ? 3 : (value[i] == '%' ? 1 : 0);
    std::vector<bool> next(text.size() + 1, false);
    for (std::size_t j = 0; j <= text.size(); ++j)
    {
      next[j] = wildcard != 0 ? covered[j] || (j > 0 && next[j - 1]) : j > 0 && covered[j - 1] && text[j - 1] == value[i];
    }
    covered.swap(next);
    i += wildcard != 0 ? wildcard : 1;
  }
  return covered[text.size()];
}

bool referenceMatch(const std::vector<std::string>& values, const std::string& text)
{
  return std::any_of(values.begin(), values.end(), [&](const std::string& value) { return referenceMatch(value, text); });
}

// Words of few letters, so that pieces overlap, repeat and are prefixes and suffixes of one
// another; "2" and "5" make "%2", "%25" and "%255" out of a wildcard.
std::string randomWord(std::mt19937& random, const std::vector<std::string>& parts, std::size_t longest)
{
  std::string word;
  for (std::size_t length = random() % (longest + 1); length > 0; --length)
  {
    word += parts[random() % parts.size()];
  }
  return word;
}

// The value with each wildcard (as the reference reads it) replaced by a random text: a text the
// value matches, unless the value is empty.
std::string filledIn(std::mt19937& random, const std::string& value)
{
  std::string text;
  for (std::size_t i = 0; i < value.size();)
  {
    const std::size_t wildcard = value.compare(i, 3, "%25") == 0 ? 3 : (value[i] == '%' ? 1 : 0);
    text += wildcard != 0 ? randomWord(random, {"a", "b"}, 3) : value.substr(i, 1);
    i += wildcard != 0 ? wildcard : 1;
  }
  return text;
}

// Lists of random values, some of them repeated, against random texts and texts some value
// matches, each list on the same thread after the other (so that a text also meets the traces
// of matchers of other sizes before it).
TEST(WildcardMatcherTest, MatchesAsEachValueOnItsOwnWould)
{
  std::mt19937 random(20240611);
  const std::vector<std::string> valueParts{"a", "b", "a", "b", "2", "5", "%", "%", "%25"};
  const std::vector<std::string> textParts{"a", "b", "a", "b", "2", "5", "%"};
  int failures = 0;
  for (int list = 0; list < 3000 && failures < 5; ++list)
  {
    std::vector<std::string> values;
    const std::size_t count = list % 50 == 0 ? 300 : 1 + random() % 8;
    while (values.size() < count)
    {
      values.push_back(!values.empty() && random() % 3 == 0 ? values[random() % values.size()]
                                                             : randomWord(random, valueParts, 6));
    }
    const WildcardMatcher matcher(values);
    for (int t = 0; t < 40 && failures < 5; ++t)
    {
      const std::string text = t % 2 == 0 ? randomWord(random, textParts, 10)
                                          : filledIn(random, values[random() % values.size()]);
      if (matcher.match(text) != referenceMatch(values, text))
      {
        ++failures;
        std::string listed;
        for (const std::string& value : values)
        {
          listed += "\"" + value + "\" ";
        }
        ADD_FAILURE() << "text \"" << text << "\", values " << listed << ": the matcher says " << matcher.match(text);
      }
    }
  }
}

struct EdgeCase
{
  std::vector<std::string> values;
  std::string text;
  bool matches;
};

TEST(WildcardMatcherTest, EdgeCasesMatchAsTheValuesSay)
{
  const std::vector<EdgeCase> cases{
    // The empty text matches nothing, not even a wildcard alone; no value or an empty one
    // matches nothing.
    {{"%"}, "", false},
    {{"%"}, "x", true},
    {{"%%25%"}, "x", true},
    {{"abc"}, "", false},
    {{}, "x", false},
    {{""}, "x", false},
    // "%25" is a wildcard, "%2" a wildcard and the text "2".
    {{"a%25"}, "a", true},
    {{"a%25"}, "a25", true},
    {{"%2"}, "x2", true},
    {{"%2"}, "25", false},
    {{"%2525"}, "x25", true},
    // The first and the last piece do not overlap, nor does a middle piece with them.
    {{"ab%ba"}, "aba", false},
    {{"ab%ba"}, "abba", true},
    {{"a%a"}, "a", false},
    {{"a%b%a"}, "aba", true},
    {{"a%ab%b"}, "abb", false},
    {{"%aa%aa%"}, "aaa", false},
    {{"%aa%aa%"}, "aaaa", true},
    // The earliest place of a middle piece is taken, and it is the best one.
    {{"%ab%b"}, "abab", true},
    {{"%bab%ab"}, "babab", true},
    {{"%bab%ab"}, "baba", false},
    // Repeated values, and plain values beside wildcard ones.
    {{"%b", "%b", "%b"}, "ab", true},
    {{"%b", "%b", "%b"}, "ba", false},
    {{"abc", "abc"}, "abc", true},
    {{"abc", "x%"}, "abc", true},
    {{"abc", "x%"}, "xyz", true},
    {{"abc", "x%"}, "ab", false},
    // Any byte stands for itself, a wildcard for line breaks and zero bytes as well.
    {{"a%b"}, "a\n\nb", true},
    {{"%.%"}, "abc", false},
    {{std::string("%\0%", 3)}, std::string("a\0b", 3), true},
    {{"\xe4%"}, "\xe4\xf6", true},
  };
  for (const EdgeCase& c : cases)
  {
    std::string listed;
    for (const std::string& value : c.values)
    {
      listed += "\"" + value + "\" ";
    }
    EXPECT_EQ(c.matches, WildcardMatcher(c.values).match(c.text)) << "text \"" << c.text << "\", values " << listed;
    EXPECT_EQ(c.matches, referenceMatch(c.values, c.text)) << "the reference on text \"" << c.text << "\"";
  }
}

TEST(WildcardMatcherTest, AValueIsSplitAtEachRunOfWildcards)
{
  using Pieces = std::vector<std::string>;
  EXPECT_EQ((Pieces{"ab", "c", "2"}), WildcardMatcher::literalPieces("ab%%25%c%2"));
  EXPECT_EQ((Pieces{"a", ""}), WildcardMatcher::literalPieces("a%25"));
  EXPECT_EQ((Pieces{"", ""}), WildcardMatcher::literalPieces("%"));
  EXPECT_EQ((Pieces{"", "25"}), WildcardMatcher::literalPieces("%2525"));
  EXPECT_EQ((Pieces{"abc"}), WildcardMatcher::literalPieces("abc"));
  EXPECT_FALSE(WildcardMatcher({"abc", "a.c"}).hasWildcard());
  EXPECT_TRUE(WildcardMatcher({"abc", "a%25c"}).hasWildcard());
}

// One matcher used by several threads at once, each of them also using a smaller matcher of its
// own in turns with it: each text is answered as on a single thread.
TEST(WildcardMatcherTest, ThreadsMatchingAtOnceSeeNoneOfEachOthersTexts)
{
  std::vector<std::string> shared;
  for (char a = 'a'; a <= 'z'; ++a)
  {
    shared.push_back(std::string("%") + a + "x%" + a + "y");
  }
  const WildcardMatcher sharedMatcher(shared);
  std::vector<int> wrong(4, 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < wrong.size(); ++t)
  {
    threads.emplace_back([&, t] {
      const std::vector<std::string> own{"%" + std::to_string(t) + "%"};
      const WildcardMatcher ownMatcher(own);
      std::mt19937 random(static_cast<unsigned>(t));
      for (int i = 0; i < 2000; ++i)
      {
        const std::string text = randomWord(random, {"a", "b", "x", "y", "0", "1", "2", "3"}, 12);
        wrong[t] += sharedMatcher.match(text) != referenceMatch(shared, text);
        wrong[t] += ownMatcher.match(text) != referenceMatch(own, text);
      }
    });
  }
  for (std::thread& thread : threads)
  {
    thread.join();
  }
  EXPECT_EQ(std::vector<int>(wrong.size(), 0), wrong);
}

}  // namespace
}  // namespace Command
}  // namespace Zuno
