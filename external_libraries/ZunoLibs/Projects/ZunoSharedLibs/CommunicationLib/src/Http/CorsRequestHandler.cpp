/*
 * Applies the CORS rules of one service to each request before it is processed. handleRequest
 * dispatches the request. An OPTIONS request becomes a preflight that is answered here. Any other
 * request with an origin field gets the allowed origin and the exposed headers added to its
 * answer. An answer that already carries the allow-origin field is left as it is. Rejections and
 * preflight answers are sent at once with an empty body through the helpers below, and each
 * configured list is written joined with ", ".
 */
#include "Http/CorsRequestHandler.h"

#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/String.h>

#include "Http/Header.h"
#include "Logging/Log.h"

namespace Zuno {
namespace Net {

namespace {

using Status = Poco::Net::HTTPResponse::HTTPStatus;

// The answers of this handler carry no body; a length of 0 keeps the connection usable.
void sendWithoutBody(Poco::Net::HTTPServerResponse& response)
{
  response.setContentLength(0);
  response.send();
}

void reject(Poco::Net::HTTPServerResponse& response, Status status, const std::string& reason)
{
  response.setStatusAndReason(status, reason);
  sendWithoutBody(response);
}

void reject(Poco::Net::HTTPServerResponse& response, Status status)
{
  // Uses Poco's standard reason phrase for the status.
  reject(response, status, Poco::Net::HTTPResponse::getReasonForStatus(status));
}

std::string emptyFieldReason(const std::string& field)
{
  return "HTTP header field " + field + " is empty";
}

const char* const NO_ORIGIN_SET = "No origin is set - request is NOT handled like a CORS request";

}  // namespace

// Location is exposed from the start so a page can read where a created resource is. Credentials
// start switched on, but with the origin "*" credentialsAllowed still reports false.
CorsRequestHandler::CorsRequestHandler() : m_exposedHeaders{"Location"}, m_allowedOrigin("*"), m_allowedCredentials(true)
{
}

CorsRequestHandler::~CorsRequestHandler() = default;

void CorsRequestHandler::setAllowedOrigin(const std::string& origin)
{
  m_allowedOrigin = origin;
}

void CorsRequestHandler::setAllowedCredentials(bool allowed)
{
  m_allowedCredentials = allowed;
}

void CorsRequestHandler::setAllowedMethods(const std::vector<std::string>& methods)
{
  m_allowedMethods = methods;
}

void CorsRequestHandler::addAllowedMethod(const std::string& method)
{
  m_allowedMethods.push_back(method);
}

void CorsRequestHandler::addAllowedHeader(const std::string& header)
{
  m_allowedHeaders.push_back(header);
}

void CorsRequestHandler::addExposedHeader(const std::string& header)
{
  m_exposedHeaders.push_back(header);
}

void CorsRequestHandler::addExposedHeaders(Poco::Net::HTTPServerResponse& response) const
{
  if (!m_exposedHeaders.empty())
  {
    response.add(Header::FIELD_RESPONSE_EXPOSE_HEADERS,
                 Poco::cat(std::string(", "), m_exposedHeaders.begin(), m_exposedHeaders.end()));
  }
}

bool CorsRequestHandler::credentialsAllowed() const
{
  // Example: the defaults (true, "*") give false; after setAllowedOrigin with a named origin they
  // give true.
  return m_allowedCredentials && m_allowedOrigin != "*";
}

bool CorsRequestHandler::handleRequest(const Poco::Net::HTTPServerRequest& request,
                                       Poco::Net::HTTPServerResponse& response) const
{
  // An answer that already carries the allow-origin field was handled by an earlier call, so it is
  // neither marked nor answered again.
  const bool answered = response.has(Header::FIELD_RESPONSE_ALLOW_ORIGIN);
  if (request.getMethod() != Poco::Net::HTTPRequest::HTTP_OPTIONS)
  {
    if (request.has(Header::FIELD_REQUEST_ORIGIN) && !answered)
    {
      return handleSimpleCorsRequest(request, response);
    }
    // Without an origin, or already marked, the request is not treated as a CORS request and the
    // caller goes on.
    return true;
  }
  if (!answered)
  {
    handlePreflightCorsRequest(request, response);
  }
  // An OPTIONS request is never processed further, whether it is answered now or was answered
  // earlier.
  return false;
}

bool CorsRequestHandler::handleSimpleCorsRequest(const Poco::Net::HTTPServerRequest& request,
                                                 Poco::Net::HTTPServerResponse& response) const
{
  // An empty allowed origin is answered 500 here, while the preflight path answers it 400.
  if (m_allowedOrigin.empty())
  {
    ZUNO_LOG_ERROR << NO_ORIGIN_SET << '\n';
    reject(response, Poco::Net::HTTPResponse::HTTP_INTERNAL_SERVER_ERROR, "Allowed Origin is not given for this service");
    return false;
  }
  // handleRequest has already checked this field; the check matters to direct callers.
  if (!request.has(Header::FIELD_REQUEST_ORIGIN))
  {
    ZUNO_LOG_WARNING << "Can not get " << Header::FIELD_REQUEST_ORIGIN << " from HTTP header fields" << '\n';
    reject(response, Poco::Net::HTTPResponse::HTTP_BAD_REQUEST);
    return false;
  }
  if (request.get(Header::FIELD_REQUEST_ORIGIN).empty())
  {
    reject(response, Poco::Net::HTTPResponse::HTTP_BAD_REQUEST, emptyFieldReason(Header::FIELD_REQUEST_ORIGIN));
    return false;
  }
  response.add(Header::FIELD_RESPONSE_ALLOW_ORIGIN, m_allowedOrigin);
  // Browsers read the exposed fields from the actual answer, never from a preflight: without
  // them here a page cannot read the Location of what it created.
  addExposedHeaders(response);
  return true;
}

void CorsRequestHandler::handlePreflightCorsRequest(const Poco::Net::HTTPServerRequest& request,
                                                    Poco::Net::HTTPServerResponse& response) const
{
  if (m_allowedOrigin.empty())
  {
    ZUNO_LOG_ERROR << NO_ORIGIN_SET << '\n';
    reject(response, Poco::Net::HTTPResponse::HTTP_BAD_REQUEST);
    return;
  }
  // The method check only matters to direct callers, since handleRequest sends nothing but OPTIONS
  // here.
  if (request.getMethod() != Poco::Net::HTTPRequest::HTTP_OPTIONS || !request.has(Header::FIELD_REQUEST_ORIGIN) ||
      !request.has(Header::FIELD_REQUEST_METHOD))
  {
    ZUNO_LOG_ERROR << "No valid OPTION request to handle" << '\n';
    reject(response, Poco::Net::HTTPResponse::HTTP_BAD_REQUEST);
    return;
  }
  // Both fields exist at this point; each must also be non-empty.
  for (const std::string* field : {&Header::FIELD_REQUEST_ORIGIN, &Header::FIELD_REQUEST_METHOD})
  {
    if (request.get(*field).empty())
    {
      reject(response, Poco::Net::HTTPResponse::HTTP_BAD_REQUEST, emptyFieldReason(*field));
      return;
    }
  }

  response.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_OK);
  response.add(Header::FIELD_RESPONSE_ALLOW_ORIGIN, m_allowedOrigin);
  response.add(Header::FIELD_RESPONSE_ALLOW_METHODS, Poco::cat(std::string(", "), m_allowedMethods.begin(), m_allowedMethods.end()));
  // Computed once, because it decides both whether the requested headers are echoed and the value
  // of the credentials field.
  const bool credentials = credentialsAllowed();
  if (request.has(Header::FIELD_REQUEST_HEADER))
  {
    const std::string& requested = request.get(Header::FIELD_REQUEST_HEADER);
    if (requested.empty())
    {
      // The status and fields already added stay on the response and go out with the 400 that
      // reject sets.
      reject(response, Poco::Net::HTTPResponse::HTTP_BAD_REQUEST, emptyFieldReason(Header::FIELD_REQUEST_HEADER));
      return;
    }
    // A configured list takes priority. Without one, the requested headers are echoed only while
    // credentials are off, so a list-less handler that allows credentials names no allowed
    // headers.
    if (!m_allowedHeaders.empty())
    {
      response.add(Header::FIELD_RESPONSE_ALLOW_HEADERS,
                   Poco::cat(std::string(", "), m_allowedHeaders.begin(), m_allowedHeaders.end()));
    }
    else if (!credentials)
    {
      response.add(Header::FIELD_RESPONSE_ALLOW_HEADERS, requested);
    }
  }
  // Always sent, as "true" or "false".
  response.add(Header::FIELD_RESPONSE_ALLOW_CREDETIALS, credentials ? "true" : "false");
  addExposedHeaders(response);
  sendWithoutBody(response);
}

}  // namespace Net
}  // namespace Zuno
