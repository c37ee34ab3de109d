#pragma once

#include <string>

#include <Poco/JSON/Object.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/SharedPtr.h>

namespace Zuno {
namespace Command {

/// The status part of every answer body of the web interface: one shared JSON object (members
/// written in ascending key order) with "status", and for an error "message" and "code".
///
/// Threads: built on one thread; its JSON object may afterwards be shared read-only. A copy
/// shares the JSON object.
class StatusObject
{
public:
  static const std::string FIELD_STATUS;
  static const std::string FIELD_MESSAGE;
  static const std::string FIELD_ERROR_CODE;
  static const std::string STATUS_OK;
  static const std::string STATUS_ERROR;
  /// Setting it removes the status member.
  static const std::string STATUS_NONE;

  /// Error codes beyond the HTTP statuses, written as "code" like them; none is defined yet.
  enum AdditionalJsonErrorCodes : int
  {
  };

  /// {"status":"ok"}
  StatusObject();
  /// An error: "status" "error", the message and the code.
  StatusObject(int code, const std::string& message);
  virtual ~StatusObject();

  /// A non-empty text becomes "status"; the empty text removes it.
  void setStatus(const std::string& status);
  void setErrorStatus(int code, const std::string& message);
  void setErrorStatus(AdditionalJsonErrorCodes code, const std::string& message);
  void setErrorStatus(Poco::Net::HTTPResponse::HTTPStatus code, const std::string& message);

  /// "status", or the empty text when absent; Poco::BadCastException when it is no text.
  std::string getStatus() const;

  /// The answer object itself (shared, not copied).
  Poco::SharedPtr<Poco::JSON::Object> getObject() const { return m_object; }

protected:
  /// The answer object; Poco::NullPointerException when there is none.
  Poco::JSON::Object& object() const;

  Poco::SharedPtr<Poco::JSON::Object> m_object;
};

}  // namespace Command
}  // namespace Zuno
