/*
 * Tests the HTTP server connection through its static head check and over real loopback sockets.
 * checkHead is called directly on parsed heads. The other cases start a ScriptedServer on a free
 * port with tight header, body and linger time-outs and talk to it through a byte-level Client.
 * They check status codes, Connection: Close, pipelined follow-up requests and whether the server
 * closes the socket. The service locator is cleared after each server stops.
 */
#include "Http/HTTPServerConnection.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include <Poco/Exception.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/NumberParser.h>
#include <gtest/gtest.h>

#include "ApplicationServices/ApplicationServices.h"
#include "CommunicationLib/testing/LoopbackPort.h"
#include "CommunicationLib/testing/ScriptedRequestHandlerFactory.h"
#include "CommunicationLib/testing/ScriptedServer.h"
#include "Logging/testing/LogRecorder.h"

namespace Zuno {
namespace Net {
namespace {

using Answer = Poco::Net::HTTPResponse;

const std::string RESOURCE = "/api/v1/svc/res";

// One answer as the client reads it.
struct Received
{
  int status = 0;
  std::string head;
  std::string body;
};

// A client on its own connection to the server, reading with a generous time-out: a test that
// fails waits ten seconds at most.
class Client
{
public:
  explicit Client(std::uint16_t port) : m_socket(Poco::Net::SocketAddress("::1", port))
  {
    m_socket.setReceiveTimeout(Poco::Timespan(10, 0));
  }

  void send(const std::string& text) { m_socket.sendBytes(text.data(), static_cast<int>(text.size())); }

  /// The next answer: its head, and its body of the announced length.
  Received receive()
  {
    Received answer;
    // Bytes are read one at a time so that nothing past this answer is consumed; a pipelined
    // second answer stays in the socket for the next receive.
    while (answer.head.size() < 4 || answer.head.compare(answer.head.size() - 4, 4, "\r\n\r\n") != 0)
    {
      answer.head += next();
    }
    // The status sits at offset 9, after "HTTP/1.1 "; "HTTP/1.1 408 Request Timeout" gives 408.
    Poco::NumberParser::tryParse(answer.head.substr(9, 3), answer.status);
    // The field name is matched only in this exact case, and 16 is the length of "Content-Length:
    // "; without the field no body is read.
    const std::string::size_type field = answer.head.find("Content-Length: ");
    if (field != std::string::npos)
    {
      const std::size_t length = Poco::NumberParser::parseUnsigned(
        answer.head.substr(field + 16, answer.head.find("\r\n", field) - field - 16));
      while (answer.body.size() < length)
      {
        answer.body += next();
      }
    }
    return answer;
  }

  /// True when the server closes the connection without sending anything more.
  bool closedByServer()
  {
    char byte = 0;
    try
    {
      // Zero bytes means an orderly close, and a reset counts as closed too; any byte received
      // gives false, and a receive time-out is not caught here.
      return m_socket.receiveBytes(&byte, 1) == 0;
    }
    catch (const Poco::Net::ConnectionResetException&)
    {
      return true;
    }
  }

private:
  char next()
  {
    char byte = 0;
    // Anything but exactly one byte means the peer closed in the middle of an answer.
    if (m_socket.receiveBytes(&byte, 1) != 1)
    {
      throw Poco::IOException("closed before the answer was complete");
    }
    return byte;
  }

  Poco::Net::StreamSocket m_socket;
};

// A complete HTTP/1.1 request, which keeps the connection open by default.
std::string get(const std::string& target = RESOURCE)
{
  return "GET " + target + " HTTP/1.1\r\nHost: [::1]\r\n\r\n";
}

// Every phase bounded much tighter than in a service, so that the tests see the bounds soon.
testing::ScriptedServer::Settings quickSettings()
{
  testing::ScriptedServer::Settings settings;
  // Timespan(0, 300000) is 0.3 seconds.
  settings.headerTimeout = Poco::Timespan(0, 300000);
  settings.bodyTimeout = Poco::Timespan(0, 300000);
  settings.lingerTimeout = Poco::Timespan(0, 300000);
  return settings;
}

class HTTPServerConnectionTest : public ::testing::Test
{
protected:
  // The scripted answer holds one object with the name "a"; the successful answers below are
  // checked for it.
  HTTPServerConnectionTest()
    : server(Net::testing::freeLoopbackPort(),
             new testing::ScriptedRequestHandlerFactory(testing::Script::fromJson(R"({"/svc/res": [{"name": "a"}]})")),
             quickSettings())
  {
  }
  ~HTTPServerConnectionTest() override
  {
    server.stop();
    ApplicationServices::clear();
  }

  void SetUp() override { ASSERT_TRUE(server.start()); }

  // Declared before the server, so it records from the server's start and outlives its stop.
  Zuno::testing::LogRecorder log;
  testing::ScriptedServer server;
};

TEST(HTTPServerConnectionHeadTest, HeadsAreRefusedForTheirVersionLengthAndCoding)
{
  struct Case
  {
    const char* version;
    std::vector<std::pair<const char*, const char*>> fields;
    Answer::HTTPStatus status;
  };
  // checkHead returns the status to answer with, and HTTP_OK means accepted. Only 1.0 and 1.1
  // pass; any other well-formed version gets 505 and a malformed one 400. Content-Length must be
  // plain digits and appear once in any letter case, and it may not come with Transfer-Encoding.
  // Transfer-Encoding must also appear once, and any coding before chunked gives 501.
  const std::vector<Case> cases{
    {"HTTP/1.1", {}, Answer::HTTP_OK},
    {"HTTP/1.0", {{"Content-Length", "12"}}, Answer::HTTP_OK},
    {"HTTP/1.1", {{"Transfer-Encoding", "Chunked"}}, Answer::HTTP_OK},
    {"HTTP/9.9", {}, Answer::HTTP_VERSION_NOT_SUPPORTED},
    {"HTTP/2.0", {}, Answer::HTTP_VERSION_NOT_SUPPORTED},
    {"HTTP/1.2", {}, Answer::HTTP_VERSION_NOT_SUPPORTED},
    {"HTTP/1.", {}, Answer::HTTP_BAD_REQUEST},
    {"HTTX/1.1", {}, Answer::HTTP_BAD_REQUEST},
    {"HTTP/1.1", {{"Content-Length", "+5"}}, Answer::HTTP_BAD_REQUEST},
    {"HTTP/1.1", {{"Content-Length", "-1"}}, Answer::HTTP_BAD_REQUEST},
    {"HTTP/1.1", {{"Content-Length", "2"}, {"content-length", "2"}}, Answer::HTTP_BAD_REQUEST},
    {"HTTP/1.1", {{"Transfer-Encoding", "chunked"}, {"Content-Length", "2"}}, Answer::HTTP_BAD_REQUEST},
    {"HTTP/1.1", {{"Transfer-Encoding", "chunked"}, {"Transfer-Encoding", "chunked"}}, Answer::HTTP_BAD_REQUEST},
    {"HTTP/1.1", {{"Transfer-Encoding", "gzip, chunked"}}, Answer::HTTP_NOT_IMPLEMENTED},
  };
  for (const auto& c : cases)
  {
    Poco::Net::HTTPRequest head("POST", RESOURCE, c.version);
    for (const auto& field : c.fields)
    {
      head.add(field.first, field.second);
    }
    // The version and the field count identify a failing case in the output.
    EXPECT_EQ(c.status, HTTPServerConnection::checkHead(head)) << c.version << " " << c.fields.size();
  }
}

TEST_F(HTTPServerConnectionTest, AHeadNotCompleteInTimeClosesItsConnectionWithoutAnAnswer)
{
  // silent sends nothing and trickling stops inside the Host line, so neither connection ever
  // completes a head.
  Client silent(server.port());
  Client trickling(server.port());
  trickling.send("GET " + RESOURCE + " HTTP/1.1\r\nHo");
  // Others are served meanwhile.
  Client other(server.port());
  other.send(get());
  EXPECT_EQ(200, other.receive().status);

  // After the header time-out of 0.3 seconds, both connections must be closed without a single
  // byte of answer.
  EXPECT_TRUE(silent.closedByServer());
  EXPECT_TRUE(trickling.closedByServer());
}

TEST_F(HTTPServerConnectionTest, RefusedHeadsAreAnsweredAndCloseTheConnection)
{
  // Each refused head gets its status, Connection: Close and a closed socket; HTTP/1.10 gets 400
  // here, not the 505 of 9.9.
  const std::vector<std::pair<std::string, int>> cases{
    {"GET " + RESOURCE + " HTTP/9.9\r\nHost: [::1]\r\n\r\n", 505},
    {"POST " + RESOURCE + " HTTP/1.1\r\nHost: [::1]\r\nContent-Length: abc\r\n\r\n", 400},
    {"GET " + RESOURCE + " HTTP/1.10\r\nHost: [::1]\r\n\r\n", 400},
  };
  for (const auto& c : cases)
  {
    Client client(server.port());
    client.send(c.first);
    const Received answer = client.receive();
    EXPECT_EQ(c.second, answer.status) << c.first;
    EXPECT_NE(std::string::npos, answer.head.find("Connection: Close")) << answer.head;
    EXPECT_TRUE(client.closedByServer()) << c.first;
  }
}

TEST_F(HTTPServerConnectionTest, ABodyNotCompleteInTimeIs408AndClosesTheConnection)
{
  Client client(server.port());
  // Ten bytes are declared and four sent, so after the body time-out of 0.3 seconds the server
  // answers 408.
  client.send("POST " + RESOURCE + " HTTP/1.1\r\nHost: [::1]\r\nContent-Length: 10\r\n\r\n{\"a\"");
  EXPECT_EQ(408, client.receive().status);
  EXPECT_TRUE(client.closedByServer());
}

TEST_F(HTTPServerConnectionTest, HundredContinueIsSentOnlyWhenTheBodyIsRead)
{
  const std::string head = "POST " + RESOURCE + " HTTP/1.1\r\nHost: [::1]\r\nExpect: 100-continue\r\n";
  Client wanted(server.port());
  // 12 is the length of {"name":"a"}; the interim 100 arrives as a head of its own before the body
  // is sent.
  wanted.send(head + "Content-Length: 12\r\n\r\n");
  EXPECT_EQ(100, wanted.receive().status);
  wanted.send("{\"name\":\"a\"}");
  const Received posted = wanted.receive();
  EXPECT_EQ(200, posted.status);
  EXPECT_NE(std::string::npos, posted.body.find("\"name\":\"a\""));

  // Refused on its head: the final answer comes at once, without asking for the body.
  Client refused(server.port());
  // 2097152 declared bytes are more than the server accepts, so it answers 413 and closes the
  // connection.
  refused.send(head + "Content-Length: 2097152\r\n\r\n");
  EXPECT_EQ(413, refused.receive().status);
  EXPECT_TRUE(refused.closedByServer());
}

TEST_F(HTTPServerConnectionTest, ChunkedBodiesAreReadByTheirFramingAndNothingBeyond)
{
  const std::string head = "POST " + RESOURCE + " HTTP/1.1\r\nHost: [::1]\r\nTransfer-Encoding: chunked\r\n\r\n";
  // Accepted with 200: one 7-byte chunk; chunks of 3 and 4 bytes with an extension and a trailer;
  // bare LF line ends with a space after the size. Refused with 400: a size that is not hex, a
  // size of 3 followed by more data, a negative size and a 16-digit size.
  const std::vector<std::pair<std::string, int>> cases{
    {"7\r\n{\"a\":1}\r\n0\r\n\r\n", 200},
    {"3\r\n{\"a\r\n4;name=value\r\n\":1}\r\n0\r\nX-Trailer: t\r\n\r\n", 200},
    {"7 \n{\"a\":1}\n0\n\n", 200},
    {"zz\r\n{\"a\":1}\r\n0\r\n\r\n", 400},
    {"3\r\n{\"a\":1}\r\n0\r\n\r\n", 400},
    {"-7\r\n{\"a\":1}\r\n0\r\n\r\n", 400},
    {"1000000000000000\r\n{\"a\":1}\r\n0\r\n\r\n", 400},
  };
  for (const auto& c : cases)
  {
    // A request that follows on the connection is served too when the body was whole.
    Client client(server.port());
    // The GET goes out in the same write, right behind the chunked body.
    client.send(head + c.first + get());
    const Received answer = client.receive();
    EXPECT_EQ(c.second, answer.status) << c.first;
    if (c.second == 200)
    {
      EXPECT_NE(std::string::npos, answer.body.find("\"a\":1")) << c.first;
      EXPECT_EQ(200, client.receive().status) << c.first;
    }
    else
    {
      // After a 400, the following GET gets no answer before the socket closes.
      EXPECT_TRUE(client.closedByServer()) << c.first;
    }
  }
}

TEST_F(HTTPServerConnectionTest, WhatTheHandlerLeftOfABodyIsDroppedBeforeTheNextRequest)
{
  // A preflight is answered without its body being read.
  Client client(server.port());
  // Content-Length 5 covers "abcde"; the server must skip exactly those bytes so that the
  // pipelined GET behind them is parsed as a request.
  client.send("OPTIONS " + RESOURCE +
              " HTTP/1.1\r\nHost: [::1]\r\nOrigin: https://hmi.example\r\nAccess-Control-Request-Method: POST\r\n"
              "Content-Length: 5\r\n\r\nabcde" +
              get());
  EXPECT_EQ(200, client.receive().status);
  const Received second = client.receive();
  EXPECT_EQ(200, second.status);
  EXPECT_NE(std::string::npos, second.body.find("\"name\":\"a\""));
}

TEST_F(HTTPServerConnectionTest, AnAnswerThatEndsTheConnectionIsReadWholeWhileTheClientStillSends)
{
  Client client(server.port());
  // The head declares 2097152 bytes and 64 KiB of body follow; the 413 answer and its text body
  // must still reach the client whole before the close.
  client.send("POST " + RESOURCE + " HTTP/1.1\r\nHost: [::1]\r\nContent-Length: 2097152\r\n\r\n");
  client.send(std::string(64 * 1024, 'x'));
  const Received answer = client.receive();
  EXPECT_EQ(413, answer.status);
  EXPECT_NE(std::string::npos, answer.body.find("request entity too large"));
  EXPECT_TRUE(client.closedByServer());
}

// A handler that fails before it answers, with an exception of Poco's or of the standard library.
template <class Failure>
class FailingHandlerFactory : public Poco::Net::HTTPRequestHandlerFactory
{
  class Handler : public Poco::Net::HTTPRequestHandler
  {
    // Throws before anything is sent, so any answer the client gets must come from the server
    // itself.
    void handleRequest(Poco::Net::HTTPServerRequest&, Poco::Net::HTTPServerResponse&) override
    {
      throw Failure("the handler failed");
    }
  };

public:
  Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override
  {
    return new Handler();
  }
};

// Starts a server of its own outside the fixture, and so stops that server and empties the locator
// itself.
template <class Failure>
void expectAFailedHandlerIsAnswered500AndClosesItsConnection()
{
  testing::ScriptedServer server(Net::testing::freeLoopbackPort(), new FailingHandlerFactory<Failure>(),
                                 quickSettings());
  ASSERT_TRUE(server.start());
  Client client(server.port());
  client.send(get());  // keep-alive: without an answer the client would wait for one
  EXPECT_EQ(500, client.receive().status);
  EXPECT_TRUE(client.closedByServer());
  server.stop();
  ApplicationServices::clear();
}

TEST(HTTPServerConnectionFailureTest, AHandlerThatThrowsIsAnswered500AndItsConnectionClosed)
{
  // One exception derived from Poco::Exception and one from std::exception must both end the same
  // way.
  expectAFailedHandlerIsAnswered500AndClosesItsConnection<Poco::IOException>();
  expectAFailedHandlerIsAnswered500AndClosesItsConnection<std::runtime_error>();
}

}  // namespace
}  // namespace Net
}  // namespace Zuno
