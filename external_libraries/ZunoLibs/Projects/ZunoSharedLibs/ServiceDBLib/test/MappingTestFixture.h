#pragma once
// The database of one service "svc" (port 29700, API version 1.2.3) with the resource "things"
// (element type "thing") and the scripted data handler, for the tests of client writes.

#include <string>

#include <Poco/JSON/Object.h>
#include <gtest/gtest.h>

#include "JSONDataCache/DBData/AttributeValue.h"
#include "JSONDataCache/DBData/XObject.h"
#include "Logging/testing/LogRecorder.h"
#include "Mapping/MappingServiceJSONDataCache.h"
#include "ServiceDBLib/testing/ScriptedDataHandler.h"
#include "ServiceDBLib/testing/TestSchema.h"
#include "Util/testing/JsonTestText.h"

namespace Zuno {
namespace testing {

class MappingTestFixture : public ::testing::Test
{
protected:
  using Context = DataLayer::JSONProcessingContext;
  using Result = Mapping::OperationResult;

  static constexpr std::uint16_t PORT = 29700;

  MappingTestFixture()
  {
    auto service = makeService("svc", PORT);
    things = addResource(*service, "things", "thing", 1,
                         {{"speed", DBData::Integer, false},
                          {"label", DBData::String, false},
                          {"tags", DBData::String, true},
                          {"ref", DBData::ObjectRef, false},
                          {"refs", DBData::ObjectRef, true},
                          {"flag", DBData::Boolean, false},
                          {"level", DBData::Number, false},
                          {"count", DBData::IntegerUnsigned, false},
                          {"marks", DBData::Integer, true}});
    setRules(*things, {globalRule(true, true, true)});
    services["svc"] = service;
  }

  static Poco::JSON::Object::Ptr json(const std::string& text) { return jsonObject(text); }

  /// A new stored object of "things"; its UUID.
  std::string insert()
  {
    std::string uuid;
    EXPECT_TRUE(cache.JSONDataCache::insertXObject("svc", "things", uuid));
    return uuid;
  }

  /// The application's own write of values, as its object API makes it.
  void store(const std::string& uuid, const std::string& values)
  {
    DBData::XObject object;
    ASSERT_TRUE(cache.selectXObjectByUUID("svc", "things", uuid, object, 0, false));
    const auto result = cache.processJSONValues(Context::InputIPC, "svc", "things", object, json(values).get());
    ASSERT_EQ(Result::ObjectUpdated, result) << values;
  }

  /// The stored value as text: "" for none, a reference as the referenced UUID, an array as
  /// its items joined by ",".
  std::string stored(const std::string& uuid, const std::string& name)
  {
    const auto object = cache.selectXObject(uuid, 0);
    if (object.isNull())
    {
      return "<no object>";
    }
    const auto value = object->getValue(name);
    return value.isNull() ? "<no attribute>" : text(value->getValue());
  }

  static std::string text(const Poco::Dynamic::Var& value)
  {
    if (value.isEmpty())
    {
      return "";
    }
    if (value.type() == typeid(Poco::SharedPtr<DBData::XObject>))
    {
      return value.extract<Poco::SharedPtr<DBData::XObject>>()->getUUID();
    }
    if (value.type() == typeid(DBData::ValueVectorPtr))
    {
      std::string joined;
      for (const auto& item : *value.extract<DBData::ValueVectorPtr>())
      {
        joined += (joined.empty() ? "" : ",") + text(item);
      }
      return joined;
    }
    return value.toString();
  }

  LogRecorder log;
  ScriptedDataHandler handler;
  JSONDataCache::JSONDataCache::Services services;
  Poco::SharedPtr<DBData::Resource> things;
  Mapping::MappingServiceJSONDataCache cache{services, &handler};
};

}  // namespace testing
}  // namespace Zuno
