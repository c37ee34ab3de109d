/*
 * Holds a response's status, content type and body (a JSON object or text) and writes it to Poco's
 * server response. send builds the whole body first. prepare sets the status and headers, then
 * writes the body through the encoder into an in-memory buffer and closes the compressing stream.
 * sendPrepared then sends the buffer in one piece with its length, or only the headers with that
 * length for a head-only answer. Factories build ok and error answers, and getDefaultMessage
 * supplies each status's default message.
 */
#include "Command/HttpResponse.h"

#include <Poco/Ascii.h>
#include <Poco/DeflatingStream.h>
#include <Poco/Exception.h>
#include <Poco/Net/HTTPServerResponse.h>

#include "Command/ResponseObject.h"
#include "Http/HTTPEncoderDecoder.h"
#include "Http/Header.h"
#include "Logging/Log.h"
#include "Util/AccessibleStringStream.h"

namespace Zuno {
namespace Command {

const std::string HttpResponse::CONTENT_TYPE_JSON = "application/json; charset=utf-8";

void HttpResponse::logResponseHeader(const Poco::Net::HTTPServerResponse& response)
{
  // Formats the fields as {"Name"="value", ...}, passing each value through loggableValue. A
  // response without fields gives an empty string.
  ZUNO_LOG_TRACE << "HTTP Response:\t" << [&response] {
    std::string fields;
    for (const auto& field : response)
    {
      fields += fields.empty() ? "{" : ", ";
      fields += "\"" + field.first + "\"=\"" + Zuno::Net::Header::loggableValue(field.first, field.second) + "\"";
    }
    return fields.empty() ? fields : fields + "}";
  }() << '\n';
}

namespace {

// The warning shared by send and sendPrepared when the response has already gone out.
const char* const ALREADY_SENT = "HTTP response was already send!";

// Closes the encoder's compressing stream, if it made one.
class CompressionCloser
{
public:
  explicit CompressionCloser(Zuno::Net::HTTPEncoderDecoder& encoder) : m_encoder(encoder) {}
  // Errors of the normal path come from the explicit close() and pass out. The destructor only
  // closes what an exception left open.
  ~CompressionCloser()
  {
    try
    {
      close();
    }
    catch (...)
    {
      // Only reached while another exception leaves send; that one is reported.
    }
  }
  CompressionCloser(const CompressionCloser&) = delete;
  CompressionCloser& operator=(const CompressionCloser&) = delete;

  void close() const
  {
    if (m_encoder.outputStream() != nullptr)
    {
      m_encoder.outputStream()->close();
    }
  }

private:
  Zuno::Net::HTTPEncoderDecoder& m_encoder;
};

}  // namespace

HttpResponse::HttpResponse() : HttpResponse(Poco::Net::HTTPResponse::HTTP_OK)
{
}

HttpResponse::HttpResponse(HTTPStatus status) : m_status(status)
{
}

HttpResponse::HttpResponse(HTTPStatus status, const ResponseObject& body) : m_status(status)
{
  setDataFromObject(body);
}

bool HttpResponse::isSuccess(HTTPStatus status)
{
  // Only 200, 201 and 202 count as success.
  return status == Poco::Net::HTTPResponse::HTTP_OK || status == Poco::Net::HTTPResponse::HTTP_CREATED ||
         status == Poco::Net::HTTPResponse::HTTP_ACCEPTED;
}

// Text and JSON exclude each other: setting one clears the other.
void HttpResponse::setDataFromText(const std::string& text, const std::string& type)
{
  m_json.reset();
  m_text = text;
  contentType = type;
}

void HttpResponse::setDataFromObject(const Poco::SharedPtr<Poco::JSON::Object>& object)
{
  m_json = object;
  m_text.clear();
  // The type is JSON even when the object is null, and writeBody then writes the empty text.
  contentType = CONTENT_TYPE_JSON;
}

void HttpResponse::setDataFromObject(const ResponseObject& body)
{
  setDataFromObject(body.getObject());
}

void HttpResponse::setDataFromObject(const ResponseObject* body)
{
  if (body == nullptr)
  {
    // A null body throws here instead of leaving the previous data in place.
    throw Poco::NullPointerException("Invalid response object");
  }
  setDataFromObject(*body);
}

void HttpResponse::setDataFromArray(const Poco::SharedPtr<Poco::JSON::Array>& array,
                                    const Poco::SharedPtr<Poco::JSON::Object>& paging)
{
  // The array becomes the body of a ResponseObject together with its paging object.
  ResponseObject body(array);
  body.setPaging(paging);
  setDataFromObject(body);
}

const std::string& HttpResponse::getText() const
{
  if (!hasTextContent())
  {
    // Throws when no text body is held.
    throw Poco::InvalidAccessException("Text content is not available");
  }
  return m_text;
}

Poco::SharedPtr<Poco::JSON::Object> HttpResponse::getJson() const
{
  if (!hasJsonContent())
  {
    // Throws when no JSON body is held.
    throw Poco::InvalidAccessException("JSON content is not available");
  }
  return m_json;
}

void HttpResponse::clearData()
{
  m_json.reset();
  m_text.clear();
  // The content type is cleared too, so prepareHeader then removes the Content-Type header.
  contentType.clear();
}

void HttpResponse::send(Poco::Net::HTTPServerResponse& response, Zuno::Net::HTTPEncoderDecoder& encoder,
                        bool headerOnly) const
{
  if (response.sent())
  {
    ZUNO_LOG_WARNING << ALREADY_SENT << '\n';
    return;
  }
  // The whole encoded body is built before any byte is sent, so its length is known for the
  // header.
  Util::AccessibleStringStream buffer;
  prepare(response, encoder, buffer);
  sendPrepared(response, buffer, headerOnly);
}

void HttpResponse::prepare(Poco::Net::HTTPServerResponse& response, Zuno::Net::HTTPEncoderDecoder& encoder,
                           Util::AccessibleStringStream& buffer) const
{
  prepareHeader(response);
  // The compressing stream writes into buffer until it is closed: closed here, and on the way
  // out of an exception before buffer goes, so the encoder never writes into a dead buffer.
  const CompressionCloser closer(encoder);
  writeBody(encoder.getOutputStream(buffer));
  closer.close();
}

void HttpResponse::prepareHeader(Poco::Net::HTTPServerResponse& response) const
{
  response.setStatusAndReason(m_status);
  if (contentType.empty())
  {
    response.erase(Poco::Net::HTTPMessage::CONTENT_TYPE);
  }
  else
  {
    response.setContentType(contentType);
  }
  // The length comes from the buffer, so chunked transfer is switched off.
  response.setChunkedTransferEncoding(false);
  // Location is set only for 201 Created and only when a location is set.
  if (m_status == Poco::Net::HTTPResponse::HTTP_CREATED && !location.empty())
  {
    response.set("Location", location);
  }
}

void HttpResponse::writeBody(std::ostream& out) const
{
  // When an object is held it is written; otherwise the text is written, which may be empty.
  if (!m_json.isNull())
  {
    m_json->stringify(out, 0, -1);
  }
  else
  {
    out << m_text;
  }
}

void HttpResponse::writeCoded(Zuno::Net::HTTPEncoderDecoder& encoder, Util::AccessibleStringStream& body,
                              const char* data, std::size_t size)
{
  // The compressing stream is closed before return, so body holds the complete coded data.
  const CompressionCloser closer(encoder);
  encoder.getOutputStream(body).write(data, static_cast<std::streamsize>(size));
  closer.close();
}

void HttpResponse::sendPrepared(Poco::Net::HTTPServerResponse& response, const Util::AccessibleStringStream& buffer,
                                bool headerOnly)
{
  if (response.sent())
  {
    ZUNO_LOG_WARNING << ALREADY_SENT << '\n';
    return;
  }
  // For a head-only answer, Content-Length gives the size the encoded body would have, and no body
  // bytes are sent.
  if (headerOnly)
  {
    response.setContentLength(static_cast<std::streamsize>(buffer.size()));
    response.send();
    logResponseHeader(response);
  }
  else
  {
    // sendBuffer sends the headers with the buffer's length and then the bytes. The logs follow,
    // so they show only what went out.
    response.sendBuffer(buffer.data(), buffer.size());
    logResponseHeader(response);
    ZUNO_LOG_TRACE << "HTTP Response-Body:\t"
                   << Zuno::Net::Header::loggableJsonText(std::string(buffer.data(), buffer.size())) << '\n';
  }
}

HttpResponse HttpResponse::createStatusOk(HTTPStatus status)
{
  // One body for every such answer; nobody changes it after it was made.
  static const ResponseObject okBody;
  return HttpResponse(status, okBody);
}

HttpResponse HttpResponse::createError(HTTPStatus status, int code, const std::string& message)
{
  // An empty message is replaced by the status's default message.
  return HttpResponse(status, ResponseObject(code, message.empty() ? getDefaultMessage(status) : message));
}

HttpResponse HttpResponse::createError(HTTPStatus status, const std::string& message)
{
  // The code is the numeric status, for example 404 for HTTP_NOT_FOUND.
  return createError(status, static_cast<int>(status), message);
}

}  // namespace Command

std::string getDefaultMessage(Poco::Net::HTTPResponse::HTTPStatus status)
{
  using Response = Poco::Net::HTTPResponse;
  // Statuses with their own texts. Conflict and Gone share one text.
  switch (status)
  {
  case Response::HTTP_OK:
  case Response::HTTP_CREATED:
  case Response::HTTP_ACCEPTED:
    return "ok";
  case Response::HTTP_BAD_REQUEST:
    return "invalid request";
  case Response::HTTP_FORBIDDEN:
    return "access forbidden";
  case Response::HTTP_NOT_FOUND:
    return "element not found";
  case Response::HTTP_CONFLICT:
  case Response::HTTP_GONE:
    return "element has gone";
  case Response::HTTP_INTERNAL_SERVER_ERROR:
    return "internal processing error";
  case Response::HTTP_NOT_IMPLEMENTED:
    return "operation not available";
  default:
    break;
  }
  // Any other status uses Poco's reason phrase in lower case, for example "Unauthorized" becomes
  // "unauthorized".
  std::string text = Response::getReasonForStatus(status);
  for (char& c : text)
  {
    if (Poco::Ascii::isUpper(c))
    {
      // In ASCII, adding 32 maps 'A' to 'a' and 'Z' to 'z'.
      c = static_cast<char>(c + 32);
    }
  }
  return text;
}

}  // namespace Zuno
