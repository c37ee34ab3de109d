/*
 * Keeps the status members of a JSON answer in one heap object that the constructors create and
 * that every accessor reaches through object(). The setters write "status", "message" and "code"
 * there, and getStatus reads "status" back.
 */
#include "Command/StatusObject.h"

#include <Poco/Exception.h>

namespace Zuno {
namespace Command {

const std::string StatusObject::FIELD_STATUS = "status";
const std::string StatusObject::FIELD_MESSAGE = "message";
const std::string StatusObject::FIELD_ERROR_CODE = "code";
const std::string StatusObject::STATUS_OK = "ok";
const std::string StatusObject::STATUS_ERROR = "error";
// It is empty: setStatus treats it as removing "status", and getStatus returns it when the member
// is absent.
const std::string StatusObject::STATUS_NONE;

StatusObject::StatusObject() : m_object(new Poco::JSON::Object())
{
  setStatus(STATUS_OK);
}

StatusObject::StatusObject(int code, const std::string& message) : m_object(new Poco::JSON::Object())
{
  setErrorStatus(code, message);
}

StatusObject::~StatusObject() = default;

Poco::JSON::Object& StatusObject::object() const
{
  if (m_object.isNull())
  {
    throw Poco::NullPointerException();
  }
  // const_cast lets const readers and the setters share one accessor. It throws rather than
  // dereference a null object.
  return *const_cast<Poco::JSON::Object*>(m_object.get());
}

void StatusObject::setStatus(const std::string& status)
{
  if (status.empty())
  {
    object().remove(FIELD_STATUS);
  }
  else
  {
    object().set(FIELD_STATUS, status);
  }
}

void StatusObject::setErrorStatus(int code, const std::string& message)
{
  setStatus(STATUS_ERROR);
  object().set(FIELD_MESSAGE, message);
  object().set(FIELD_ERROR_CODE, code);
}

void StatusObject::setErrorStatus(AdditionalJsonErrorCodes code, const std::string& message)
{
  // Both enum overloads cast to int and end in the int overload, so every error code is stored as
  // a plain integer.
  setErrorStatus(static_cast<int>(code), message);
}

void StatusObject::setErrorStatus(Poco::Net::HTTPResponse::HTTPStatus code, const std::string& message)
{
  setErrorStatus(static_cast<int>(code), message);
}

std::string StatusObject::getStatus() const
{
  const Poco::JSON::Object& answer = object();
  if (!answer.has(FIELD_STATUS))
  {
    return STATUS_NONE;
  }
  // extract requires the member to hold a std::string.
  return answer.get(FIELD_STATUS).extract<std::string>();
}

}  // namespace Command
}  // namespace Zuno
