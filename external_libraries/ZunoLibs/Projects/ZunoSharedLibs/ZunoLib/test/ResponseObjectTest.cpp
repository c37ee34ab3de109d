/*
 * Checks how StatusObject and ResponseObject build their JSON answers. A fresh object carries
 * status ok, and an error carries code, message and error status. Data, paging and a timestamp are
 * added as members of the same JSON object, held by pointer. Results are read back through the
 * accessors and through the text helper, whose compact rendering lists keys alphabetically. One
 * test moves the system time base before stamping, so the timestamp that copyObject renews can be
 * checked against a known lower bound.
 */
#include "Command/ResponseObject.h"

#include <sstream>

#include <Poco/Exception.h>
#include <Poco/Timestamp.h>
#include <gtest/gtest.h>

#include "Time/Timestamp.h"

namespace Zuno {
namespace Command {
namespace {

// Indent 0 and step -1 make stringify write no whitespace, and the exact text comparisons below
// rely on that compact form.
std::string text(const StatusObject& answer)
{
  std::ostringstream out;
  answer.getObject()->stringify(out, 0, -1);
  return out.str();
}

TEST(StatusObjectTest, AFreshObjectIsOkAndAnEmptyStatusRemovesIt)
{
  StatusObject status;
  EXPECT_EQ("{\"status\":\"ok\"}", text(status));
  // Setting STATUS_NONE removes the status member instead of storing an empty text, and getStatus
  // then reads back an empty string.
  status.setStatus(StatusObject::STATUS_NONE);
  EXPECT_EQ("{}", text(status));
  EXPECT_EQ("", status.getStatus());
  // A status member of a non-text type makes getStatus throw BadCastException rather than
  // converting it.
  status.getObject()->set(StatusObject::FIELD_STATUS, 5);
  EXPECT_THROW(status.getStatus(), Poco::BadCastException);
}

TEST(StatusObjectTest, AnErrorCarriesCodeMessageAndStatusInKeyOrder)
{
  // The (code, message) constructor makes an error answer whose three members render in
  // alphabetical order.
  const ResponseObject error(404, "element not found");
  EXPECT_EQ("{\"code\":404,\"message\":\"element not found\",\"status\":\"error\"}", text(error));
  EXPECT_EQ(StatusObject::STATUS_ERROR, error.getStatus());
}

TEST(ResponseObjectTest, DataOfAnArrayIsSharedAndStamped)
{
  Poco::SharedPtr<Poco::JSON::Array> data(new Poco::JSON::Array());
  data->add(1);
  ResponseObject answer;
  // An empty array pointer adds no data member, so the answer still renders as the bare ok status.
  answer.setData(Poco::SharedPtr<Poco::JSON::Array>());
  EXPECT_EQ("{\"status\":\"ok\"}", text(answer));

  // Data is held by pointer: the array read back is the same instance, its object view is null,
  // and setting data also adds a timestamp member.
  answer.setData(data);
  EXPECT_TRUE(answer.hasData());
  EXPECT_EQ(data.get(), answer.getDataAsJsonArray().get());
  EXPECT_TRUE(answer.getDataAsJsonObject().isNull());
  EXPECT_TRUE(answer.getObject()->has(ResponseObject::FIELD_TIMESTAMP));
}

TEST(ResponseObjectTest, AnAnswerGivenAsDataIsUnwrappedNotNested)
{
  Poco::SharedPtr<Poco::JSON::Object> inner(new Poco::JSON::Object());
  inner->set("id", "x");
  // setData is given the JSON of a whole answer and takes that answer's data member, so it holds
  // inner itself instead of nesting the answer.
  ResponseObject wrapped(inner);
  ResponseObject answer;
  answer.setData(wrapped.getObject());
  EXPECT_EQ(inner.get(), answer.getDataAsJsonObject().get());
  EXPECT_TRUE(answer.getDataAsJsonArray().isNull());
}

TEST(ResponseObjectTest, PagingIsReadBackAndNullWhenAbsent)
{
  ResponseObject answer;
  EXPECT_TRUE(answer.getPaging().isNull());
  Poco::SharedPtr<Poco::JSON::Object> paging(new Poco::JSON::Object());
  paging->set(ResponseObject::FIELD_PAGING_TOTAL, 3u);
  answer.setPaging(paging);
  EXPECT_EQ(paging.get(), answer.getPaging().get());
}

TEST(ResponseObjectTest, CopiesKeepTheTimeStampButCopyObjectRenewsIt)
{
  // The base is set 5 seconds in the past, and the check of at least 5000 below matches those
  // seconds counted in milliseconds.
  Zuno::Timestamp::initSystemTime(Poco::Timestamp() - 5 * Poco::Timespan::SECONDS);
  ResponseObject stamped;
  stamped.setCustomField(ResponseObject::FIELD_TIMESTAMP, Poco::Int64(10));
  stamped.setCustomField("x", 1);

  // Copy construction and assignment keep the stored timestamp of 10 and give each copy its own
  // JSON object.
  const ResponseObject copied(stamped);
  ResponseObject assigned;
  assigned = stamped;
  EXPECT_EQ(text(stamped), text(copied));
  EXPECT_EQ(text(stamped), text(assigned));
  EXPECT_NE(stamped.getObject().get(), copied.getObject().get());

  ResponseObject renewed;
  // copyObject instead replaces the copied timestamp with a fresh one and keeps the other members,
  // such as x.
  renewed.copyObject(&stamped);
  EXPECT_GE(renewed.getObject()->getValue<Poco::Int64>(ResponseObject::FIELD_TIMESTAMP), 5000);
  EXPECT_EQ(1, renewed.getObject()->getValue<int>("x"));

  ResponseObject unstamped;
  // Copying an object that has no timestamp adds none, and a null source throws
  // NullPointerException.
  unstamped.copyObject(ResponseObject().getObject().get());
  EXPECT_FALSE(unstamped.getObject()->has(ResponseObject::FIELD_TIMESTAMP));
  EXPECT_THROW(unstamped.copyObject(static_cast<const ResponseObject*>(nullptr)), Poco::NullPointerException);
}

}  // namespace
}  // namespace Command
}  // namespace Zuno
