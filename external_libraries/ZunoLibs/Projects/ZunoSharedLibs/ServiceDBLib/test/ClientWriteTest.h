#pragma once
// Client requests against the fixture's database, as the service's request handler passes them:
// a request read from a server request on [::1]:29700, and the answer.

#include <string>

#include "Command/HttpRequest.h"
#include "Command/HttpResponse.h"
#include "CommunicationLib/testing/FakeServerExchange.h"
#include "MappingTestFixture.h"

namespace Zuno {
namespace testing {

class ClientWriteTest : public MappingTestFixture
{
protected:
  static constexpr const char* OK_BODY = "{ \"status\" : \"ok\" }";

  int send(const std::string& method, const std::string& uri, const std::string& body = "",
           const std::string& accept = "")
  {
    Net::testing::FakeServerRequest server(method, uri, body);
    server.setContentLength(static_cast<std::streamsize>(body.size()));
    if (!accept.empty())
    {
      server.set("Accept", accept);
    }
    const Command::HttpRequest request(server);
    response = Command::HttpResponse();
    if (method == "GET")
    {
      return cache.queryCache(request, response);
    }
    return method == "DELETE" ? cache.updateDELETECache(request, response) : cache.updatePOSTCache(request, response);
  }

  int post(const std::string& uri, const std::string& body, const std::string& accept = "")
  {
    return send("POST", uri, body, accept);
  }

  int remove(const std::string& uri, const std::string& accept = "") { return send("DELETE", uri, "", accept); }

  /// The answer's body as text (JSON compact).
  std::string body() const
  {
    if (response.hasTextContent())
    {
      return response.getText();
    }
    return response.hasJsonContent() ? jsonText(response.getJson()) : std::string();
  }

  Command::HttpResponse response;
};

}  // namespace testing
}  // namespace Zuno
