#pragma once
// A server request and response without a connection, for tests of code that handles one HTTP
// exchange: the request reads its body from a text, the response records what was sent.

#include <cstddef>
#include <sstream>
#include <string>

#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Thread.h>

namespace Zuno {
namespace Net {
namespace testing {

/// Records the header and body as the server would have sent them. One thread at a time.
class FakeServerResponse : public Poco::Net::HTTPServerResponse
{
public:
  void sendContinue() override {}

  std::ostream& send() override
  {
    markSent();
    return m_body;
  }

  void sendFile(const std::string&, const std::string&) override { markSent(); }

  void sendBuffer(const void* buffer, std::size_t length) override
  {
    setContentLength(static_cast<std::streamsize>(length));
    setChunkedTransferEncoding(false);
    markSent();
    m_body.write(static_cast<const char*>(buffer), static_cast<std::streamsize>(length));
  }

  void redirect(const std::string&, HTTPStatus) override { markSent(); }
  void requireAuthentication(const std::string&) override { markSent(); }
  bool sent() const override { return m_sendCount > 0; }

  /// How often the header went out (more than once is a fault of the code under test).
  int sendCount() const { return m_sendCount; }
  /// The thread that sent the header last.
  Poco::Thread::TID senderTid() const { return m_sender; }
  std::string body() const { return m_body.str(); }

private:
  void markSent()
  {
    ++m_sendCount;
    m_sender = Poco::Thread::currentTid();
  }

  int m_sendCount = 0;
  Poco::Thread::TID m_sender{};
  std::ostringstream m_body;
};

/// A request with the given method, target and body, from [::1]:50000 (unless set otherwise) to
/// [::1]:29700.
class FakeServerRequest : public Poco::Net::HTTPServerRequest
{
public:
  FakeServerRequest(const std::string& method, const std::string& uri, const std::string& body = "")
    : m_body(body), m_params(new Poco::Net::HTTPServerParams())
  {
    setMethod(method);
    setURI(uri);
    setVersion(HTTP_1_1);
  }

  std::istream& stream() override { return m_body; }
  const Poco::Net::SocketAddress& clientAddress() const override { return m_client; }
  const Poco::Net::SocketAddress& serverAddress() const override { return m_server; }
  const Poco::Net::HTTPServerParams& serverParams() const override { return *m_params; }
  Poco::Net::HTTPServerResponse& response() const override { return m_response; }
  bool secure() const override { return false; }

  FakeServerResponse& fakeResponse() const { return m_response; }
  void setClientAddress(const Poco::Net::SocketAddress& client) { m_client = client; }
  void setServerAddress(const Poco::Net::SocketAddress& server) { m_server = server; }

private:
  std::istringstream m_body;
  Poco::Net::SocketAddress m_client{"[::1]:50000"};
  Poco::Net::SocketAddress m_server{"[::1]:29700"};
  Poco::Net::HTTPServerParams::Ptr m_params;
  mutable FakeServerResponse m_response;
};

}  // namespace testing
}  // namespace Net
}  // namespace Zuno
