/*
 * Tests the database entry basics: the database id can be written only once, the UUID type keeps
 * its source text and refuses bad text, and XObjectBase generates random ids.
 */
#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include "JSONDataCache/DBData/UUID.h"
#include "JSONDataCache/DBData/XObjectBase.h"
#include "JSONDataCache/DBData/aDBTableEntry.h"

namespace Zuno {
namespace DBData {
namespace {

const std::string LOWER = "4f1c7c0e-2b7a-4f5e-9a3c-0d2b6f1e8a11";
const std::string UPPER = "4F1C7C0E-2B7A-4F5E-9A3C-0D2B6F1E8A11";

TEST(DBEntryTest, TheDatabaseIdIsWrittenOnce)
{
  aDBTableEntry entry;
  // A new entry's id is -1, and the second setDBID is ignored.
  EXPECT_EQ(-1, entry.getDBID());
  entry.setDBID(5);
  entry.setDBID(7);
  EXPECT_EQ(5, entry.getDBID());
}

TEST(DBEntryTest, AUuidKeepsTheTextItWasSetFromAndTheCanonicalTextOfAPocoUuid)
{
  const UUID empty(std::string{});
  EXPECT_TRUE(empty.isEmpty());
  EXPECT_EQ("", empty.toString());

  const UUID fromText(UPPER);
  EXPECT_FALSE(fromText.isEmpty());
  // Read back as a string, the UUID gives the text it was built from, upper case included.
  EXPECT_EQ(UPPER, static_cast<const std::string&>(fromText));

  const UUID fromUuid(static_cast<const Poco::UUID&>(fromText));
  // Built from a Poco::UUID, the text is the lower-case canonical form, yet both compare equal as
  // Poco UUIDs.
  EXPECT_EQ(LOWER, fromUuid.toString());
  EXPECT_EQ(static_cast<const Poco::UUID&>(fromText), static_cast<const Poco::UUID&>(fromUuid));
}

TEST(DBEntryTest, ATextThatIsNoUuidIsRefused)
{
  UUID id(LOWER);
  // assign reports failure with false and leaves both the text and the value unchanged.
  EXPECT_FALSE(id.assign("not-a-uuid"));
  EXPECT_EQ(LOWER, id.toString());
  EXPECT_EQ(Poco::UUID(LOWER), static_cast<const Poco::UUID&>(id));

  try
  {
    // The constructor throws SyntaxException for the same kind of input that assign refuses.
    UUID bad("xyz");
    FAIL() << "no exception";
  }
  catch (const Poco::SyntaxException& e)
  {
    EXPECT_EQ("Invalid UUID string: xyz", e.message());
  }
}

TEST(DBEntryTest, SwapExchangesUuidAndText)
{
  UUID a(UPPER);
  UUID b;
  swap(a, b);
  EXPECT_TRUE(a.isEmpty());
  EXPECT_EQ("", a.toString());
  EXPECT_EQ(UPPER, b.toString());
}

TEST(DBEntryTest, GeneratedIdsAreDistinctRandomUuidsInLowerCase)
{
  XObjectBase first;
  XObjectBase second;
  first.generateId();
  second.generateId();
  const Poco::UUID& a = first.getId();
  // Generated ids are random-version UUIDs, and their text equals Poco's lower-case form.
  EXPECT_EQ(Poco::UUID::UUID_RANDOM, a.version());
  EXPECT_NE(first.getUUID(), second.getUUID());
  EXPECT_EQ(a.toString(), first.getUUID());

  XObjectBase copy;
  copy.setName("n");
  // setUUID copies only the id; the name stays and the database id stays at -1.
  copy.setUUID(first.getId());
  EXPECT_EQ(first.getUUID(), copy.getUUID());
  EXPECT_EQ("n", copy.getName());
  EXPECT_EQ(-1, copy.getDBID());
}

}  // namespace
}  // namespace DBData
}  // namespace Zuno
