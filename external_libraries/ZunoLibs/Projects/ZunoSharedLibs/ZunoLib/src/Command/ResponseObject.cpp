/*
 * Builds and copies JSON answer bodies on top of StatusObject's answer object. The setData
 * overloads store a payload under "data" and refresh "timestamp"; setPaging and setCustomField add
 * other members, and the getters read them back from the same object. copy rebuilds the answer
 * object member by member from another one. copyObject adds a null check and a fresh time stamp.
 */
#include "Command/ResponseObject.h"

#include <Poco/Exception.h>
#include <Poco/Types.h>

#include "Time/Timestamp.h"

namespace Zuno {
namespace Command {

const std::string ResponseObject::FIELD_DATA = "data";
const std::string ResponseObject::FIELD_TIMESTAMP = "timestamp";
const std::string ResponseObject::FIELD_PAGING = "paging";
const std::string ResponseObject::FIELD_PAGING_OFFSET_ID = "offsetId";
const std::string ResponseObject::FIELD_PAGING_OFFSET = "offset";
const std::string ResponseObject::FIELD_PAGING_LIMIT = "limit";
const std::string ResponseObject::FIELD_PAGING_TOTAL = "total";
const std::string ResponseObject::FIELD_PAGING_TOTAL_PAGES = "totalPages";
const std::string ResponseObject::FIELD_PAGING_PREVIOUS = "previous";
const std::string ResponseObject::FIELD_PAGING_NEXT = "next";
const std::string ResponseObject::FIELD_SERVICE = "service";

ResponseObject::ResponseObject() = default;

// StatusObject() gives this answer its own new object, which copy then empties and fills, so two
// answers never share their top-level object.
ResponseObject::ResponseObject(const ResponseObject& other) : StatusObject()
{
  copy(other);
}

ResponseObject::ResponseObject(const Poco::SharedPtr<Poco::JSON::Array>& data)
{
  // The stamp is set before setData, so even a null payload leaves a time stamp; a non-null
  // payload is stamped again.
  setTimeStamp();
  setData(data);
}

ResponseObject::ResponseObject(const Poco::SharedPtr<Poco::JSON::Object>& data)
{
  setTimeStamp();
  setData(data);
}

ResponseObject::ResponseObject(int code, const std::string& message) : StatusObject(code, message)
{
}

ResponseObject::~ResponseObject() = default;

ResponseObject& ResponseObject::operator=(const ResponseObject& other)
{
  if (this != &other)
  {
    copy(other);
  }
  return *this;
}

void ResponseObject::setData(const Poco::SharedPtr<Poco::JSON::Array>& data)
{
  if (data.isNull())
  {
    return;
  }
  object().set(FIELD_DATA, data);
  setTimeStamp();
}

void ResponseObject::setData(const Poco::SharedPtr<Poco::JSON::Object>& data)
{
  if (data.isNull())
  {
    return;
  }
  // Passing {"status":"ok","data":[1]} stores [1] under "data", not the whole answer.
  if (data->has(FIELD_DATA))
  {
    object().set(FIELD_DATA, data->get(FIELD_DATA));
  }
  else
  {
    object().set(FIELD_DATA, data);
  }
  setTimeStamp();
}

void ResponseObject::setPaging(const Poco::SharedPtr<Poco::JSON::Object>& paging)
{
  if (!paging.isNull())
  {
    object().set(FIELD_PAGING, paging);
  }
}

void ResponseObject::setTimeStamp()
{
  object().set(FIELD_TIMESTAMP, static_cast<Poco::Int64>(Timestamp::createTimestamp().asMilliseconds()));
}

void ResponseObject::setCustomField(const std::string& name, const Poco::Dynamic::Var& value)
{
  object().set(name, value);
}

bool ResponseObject::hasData() const
{
  return object().has(FIELD_DATA);
}

Poco::SharedPtr<Poco::JSON::Array> ResponseObject::getDataAsJsonArray() const
{
  return object().getArray(FIELD_DATA);
}

Poco::SharedPtr<Poco::JSON::Object> ResponseObject::getDataAsJsonObject() const
{
  return object().getObject(FIELD_DATA);
}

Poco::SharedPtr<Poco::JSON::Object> ResponseObject::getPaging() const
{
  // isNull also holds for an absent member, so both cases give an empty pointer without reaching
  // getObject.
  if (object().isNull(FIELD_PAGING))
  {
    return Poco::SharedPtr<Poco::JSON::Object>();
  }
  return object().getObject(FIELD_PAGING);
}

void ResponseObject::copy(const Poco::JSON::Object* source)
{
  Poco::JSON::Object& target = object();
  // This is tested before clear, because clearing the target first would empty the source when
  // both are the same object.
  if (source == &target)
  {
    return;
  }
  target.clear();
  // A null source leaves an empty answer object, without even "status".
  if (source == nullptr)
  {
    return;
  }
  for (const auto& member : *source)
  {
    target.set(member.first, member.second);
  }
}

void ResponseObject::copy(const ResponseObject& source)
{
  copy(source.m_object.get());
}

void ResponseObject::copyObject(const Poco::JSON::Object* source)
{
  if (source == nullptr)
  {
    throw Poco::NullPointerException("Invalid response object");
  }
  copy(source);
  // Only a copy that carried a time stamp gets a new one; an unstamped source stays unstamped.
  if (object().has(FIELD_TIMESTAMP))
  {
    setTimeStamp();
  }
}

void ResponseObject::copyObject(const ResponseObject* source)
{
  if (source == nullptr)
  {
    throw Poco::NullPointerException("Invalid response object");
  }
  copyObject(source->m_object.get());
}

}  // namespace Command
}  // namespace Zuno
