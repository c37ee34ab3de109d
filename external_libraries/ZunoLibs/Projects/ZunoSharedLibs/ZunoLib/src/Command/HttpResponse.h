#pragma once

#include <cstddef>
#include <ostream>
#include <string>

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/SharedPtr.h>

namespace Poco {
namespace Net {
class HTTPServerResponse;
}
}  // namespace Poco

namespace Zuno {
namespace Net {
class HTTPEncoderDecoder;
}
namespace Util {
class AccessibleStringStream;
}

namespace Command {

class ResponseObject;

/// The answer to one HTTP request: status, a JSON or a text body, content type and location.
/// Sent at most once: the first send (or any earlier direct send of the server response) wins.
///
/// A value type; a copy shares the JSON body. Used by one thread; a JSON body handed to an
/// answer must not change afterwards.
class HttpResponse
{
public:
  using HTTPStatus = Poco::Net::HTTPResponse::HTTPStatus;

  static const std::string CONTENT_TYPE_JSON;

  HttpResponse();
  explicit HttpResponse(HTTPStatus status);
  HttpResponse(HTTPStatus status, const ResponseObject& body);

  void setStatus(HTTPStatus status) { m_status = status; }
  HTTPStatus getStatus() const { return m_status; }
  /// True exactly for 200, 201 and 202.
  static bool isSuccess(HTTPStatus status);
  bool isSuccess() const { return isSuccess(m_status); }

  /// Text body and its content type; drops a JSON body.
  void setDataFromText(const std::string& text, const std::string& contentType);
  /// JSON body (shared, not copied), empty text body, "application/json; charset=utf-8".
  void setDataFromObject(const Poco::SharedPtr<Poco::JSON::Object>& object);
  /// The body's answer object, shared: later changes of the body show in the answer.
  void setDataFromObject(const ResponseObject& body);
  /// The same; Poco::NullPointerException "Invalid response object" for null.
  void setDataFromObject(const ResponseObject* body);
  /// {"data": array, "status": "ok", "timestamp": now} with "paging" when given.
  void setDataFromArray(const Poco::SharedPtr<Poco::JSON::Array>& array, const Poco::SharedPtr<Poco::JSON::Object>& paging);

  bool hasContent() const { return hasJsonContent() || hasTextContent(); }
  bool hasJsonContent() const { return !m_json.isNull(); }
  bool hasTextContent() const { return !m_text.empty(); }
  /// Poco::InvalidAccessException "Text content is not available" without a text body.
  const std::string& getText() const;
  /// Poco::InvalidAccessException "JSON content is not available" without a JSON body.
  Poco::SharedPtr<Poco::JSON::Object> getJson() const;
  /// Drops both bodies and the content type; status and location stay.
  void clearData();

  /// Writes the answer through the encoder's coding: the body is produced once into a buffer
  /// that the server response sends in place. headerOnly (HEAD) sends the header with the
  /// length the body would have. A server response that was sent already only gets a warning.
  /// The same as prepare and then sendPrepared.
  void send(Poco::Net::HTTPServerResponse& response, Zuno::Net::HTTPEncoderDecoder& encoder, bool headerOnly) const;

  /// What send does short of the connection: sets status, content type and location on the
  /// server response and writes the body, coded as the encoder says and complete, into body.
  /// The answer and its JSON body are done with afterwards.
  void prepare(Poco::Net::HTTPServerResponse& response, Zuno::Net::HTTPEncoderDecoder& encoder,
               Util::AccessibleStringStream& body) const;
  /// Sends a prepared answer on the connection: header and body, or with headerOnly the header
  /// with the length of the body. A server response that was sent already only gets a warning.
  static void sendPrepared(Poco::Net::HTTPServerResponse& response, const Util::AccessibleStringStream& body,
                           bool headerOnly);

  // prepare in its parts, for a body rendered before its header is made (tagged by its bytes).
  /// Status, content type, no chunking and location on the server response.
  void prepareHeader(Poco::Net::HTTPServerResponse& response) const;
  /// The body as prepare codes it, uncoded: the JSON text, else the text.
  void writeBody(std::ostream& out) const;
  /// Writes the uncoded body bytes into body, coded as the encoder says and complete.
  static void writeCoded(Zuno::Net::HTTPEncoderDecoder& encoder, Util::AccessibleStringStream& body, const char* data,
                         std::size_t size);

  /// An answer whose body is the one shared {"status":"ok"}.
  static HttpResponse createStatusOk(HTTPStatus status);
  /// An error answer {"code", "message", "status":"error"}; an empty message becomes the
  /// status's default text.
  static HttpResponse createError(HTTPStatus status, int code, const std::string& message);
  static HttpResponse createError(HTTPStatus status, const std::string& message);

  /// The trace line of the answer's header: "HTTP Response:\t{"A"="1", "B"="2"}" (nothing
  /// after the tab without fields), confidential values redacted.
  static void logResponseHeader(const Poco::Net::HTTPServerResponse& response);

  /// Value of "Content-Type"; empty: no such field. Written directly by the service database.
  std::string contentType;
  /// URL of a created element; sent as "Location" with status 201 only.
  std::string location;

private:
  HTTPStatus m_status;
  Poco::SharedPtr<Poco::JSON::Object> m_json;
  std::string m_text;
};

}  // namespace Command

/// The default message of an error answer of the status: "ok", "invalid request", "access
/// forbidden", "element not found", "element has gone", "internal processing error",
/// "operation not available", or else the reason phrase in lower case.
std::string getDefaultMessage(Poco::Net::HTTPResponse::HTTPStatus status);

}  // namespace Zuno
