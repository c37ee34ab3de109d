#pragma once
// Test kit of the WebSocket tests: the scripted test server on [::1] with its WebSocket
// service, recorders of the manager's events, and clients on loopback (Poco's, and one that
// speaks the upgrade by hand).

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <Poco/Delegate.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Net/WebSocket.h>

#include "CommunicationLib/testing/LoopbackPort.h"
#include "CommunicationLib/testing/ScriptedRequestHandlerFactory.h"
#include "CommunicationLib/testing/ScriptedServer.h"
#include "CommunicationLib/testing/ScriptedWebsocketService.h"
#include "Util/testing/Recorder.h"
#include "Websocket/WebsocketConnectionManager.h"

namespace Zuno {
namespace Net {
namespace testing {

using Zuno::testing::Recorder;

struct ClosedConnection
{
  std::uint16_t peerPort;
  std::string reason;
  bool operator==(const ClosedConnection& other) const { return peerPort == other.peerPort && reason == other.reason; }
};

inline void PrintTo(const ClosedConnection& closed, std::ostream* out)
{
  *out << "ClosedConnection{" << closed.peerPort << ", \"" << closed.reason << "\"}";
}

struct ReceivedData
{
  std::uint16_t peerPort;
  std::string data;
  int flags;
  bool operator==(const ReceivedData& other) const
  {
    return peerPort == other.peerPort && data == other.data && flags == other.flags;
  }
};

/// The scripted test server on a free port of [::1], its WebSocket service (the connection
/// manager in the service locator, messages echoed), and what the manager reports: every
/// removed connection, every received message, every request the splitter hands on, and the
/// proxy of each connection that sent a message.
class WebsocketTestServer
{
public:
  /// With a ping time-out, connections are registered with it instead of the upgrade handler's.
  explicit WebsocketTestServer(long pingTimeoutMs = 0,
                               const WebsocketConnectionManager::Limits& limits = WebsocketConnectionManager::Limits())
    : m_service(limits), m_server(freeLoopbackPort(), new ScriptedRequestHandlerFactory(Script(), pingTimeoutMs))
  {
    manager().socketClosedEvent += Poco::delegate(this, &WebsocketTestServer::onClosed);
    manager().dataAvailableEvent += Poco::delegate(this, &WebsocketTestServer::onData);
    m_service.messages().dataAvailableEvent += Poco::delegate(this, &WebsocketTestServer::onRequest);
    if (!m_server.start())
    {
      throw std::runtime_error("the test server does not start");
    }
  }

  ~WebsocketTestServer()
  {
    m_server.stop();
    manager().socketClosedEvent -= Poco::delegate(this, &WebsocketTestServer::onClosed);
    manager().dataAvailableEvent -= Poco::delegate(this, &WebsocketTestServer::onData);
    m_service.messages().dataAvailableEvent -= Poco::delegate(this, &WebsocketTestServer::onRequest);
  }

  std::uint16_t port() const { return m_server.port(); }
  WebsocketConnectionManager& manager() { return m_service.manager(); }

  /// The proxy of the client's connection once it sent a frame (waits for it).
  WebSocketProxy proxyOf(const Poco::Net::Socket& client)
  {
    const std::uint16_t port = client.address().port();
    for (std::size_t count = 1; m_proxies.waitForCount(count); ++count)
    {
      const WebSocketProxy proxy = m_proxies.items()[count - 1];
      if (proxy.peerAddress().port() == port)
      {
        return proxy;
      }
    }
    throw std::runtime_error("no frame from port " + std::to_string(port));
  }

  Recorder<ClosedConnection> closed;
  Recorder<ReceivedData> received;
  Recorder<ReceivedData> requests;

private:
  void onClosed(const void*, const WebsocketEventPayload& payload)
  {
    closed.add(ClosedConnection{payload.websocket.peerAddress().port(), payload.reason});
  }

  void onData(const void*, const WebsocketDataEventPayload& payload)
  {
    m_proxies.add(payload.websocket);
    received.add(ReceivedData{payload.websocket.peerAddress().port(), payload.data, payload.flags});
  }

  void onRequest(const void*, const WebsocketDataEventPayload& payload)
  {
    requests.add(ReceivedData{payload.websocket.peerAddress().port(), payload.data, payload.flags});
  }

  ScriptedWebsocketService m_service;
  Recorder<WebSocketProxy> m_proxies;
  ScriptedServer m_server;
};

/// A Poco WebSocket client connected to [::1]:port, with a receive time-out so that a test
/// cannot hang on it.
inline Poco::Net::WebSocket connectClient(std::uint16_t port)
{
  Poco::Net::HTTPClientSession session(Poco::Net::SocketAddress("::1", port));
  Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, "/ws", Poco::Net::HTTPRequest::HTTP_1_1);
  Poco::Net::HTTPResponse response;
  Poco::Net::WebSocket socket(session, request, response);
  socket.setReceiveTimeout(Poco::Timespan(10, 0));
  return socket;
}

struct Frame
{
  std::string payload;
  int flags;
  bool operator==(const Frame& other) const { return payload == other.payload && flags == other.flags; }
};

inline void PrintTo(const Frame& frame, std::ostream* out)
{
  *out << "Frame{\"" << frame.payload.substr(0, 40) << (frame.payload.size() > 40 ? "...\"" : "\"") << ", 0x" << std::hex
       << frame.flags << std::dec << "}";
}

/// The next frame the client receives; flags 0 and an empty payload at the end of the stream.
inline Frame receiveFrame(Poco::Net::WebSocket& socket)
{
  // One buffer per thread: a MiB mapped, filled and unmapped for every small frame was most of
  // what a test reading many replies cost under the sanitizers.
  thread_local std::vector<char> buffer(1 << 20);
  int flags = 0;
  const int n = socket.receiveFrame(buffer.data(), static_cast<int>(buffer.size()), flags);
  return Frame{std::string(buffer.data(), n > 0 ? static_cast<std::size_t>(n) : 0), flags};
}

/// The proxy of a client's connection: the client sends a frame and reads its echo (answering
/// the PINGs of a short ping time-out, so that a slow turn of the test keeps the connection).
inline WebSocketProxy proxyOf(WebsocketTestServer& server, Poco::Net::WebSocket& client)
{
  client.sendFrame("hello", 5);
  Frame frame = receiveFrame(client);
  while (frame.flags == (Poco::Net::WebSocket::FRAME_FLAG_FIN | Poco::Net::WebSocket::FRAME_OP_PING))
  {
    client.sendFrame(nullptr, 0, Poco::Net::WebSocket::FRAME_FLAG_FIN | Poco::Net::WebSocket::FRAME_OP_PONG);
    frame = receiveFrame(client);
  }
  if (!(frame == Frame{"hello", Poco::Net::WebSocket::FRAME_TEXT}))
  {
    throw std::runtime_error("no echo");
  }
  return server.proxyOf(client);
}

/// One frame as a client sends it: the header byte flags (FIN and opcode), the length in its
/// shortest form and the payload, masked unless told otherwise.
inline std::string clientFrame(int flags, const std::string& payload, bool masked = true)
{
  std::string frame(1, static_cast<char>(flags));
  const char maskBit = masked ? static_cast<char>(0x80) : 0;
  const std::uint64_t size = payload.size();
  if (size < 126)
  {
    frame += static_cast<char>(maskBit | static_cast<char>(size));
  }
  else
  {
    const int bytes = size <= 0xFFFF ? 2 : 8;
    frame += static_cast<char>(maskBit | (bytes == 2 ? 126 : 127));
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
    {
      frame += static_cast<char>((size >> shift) & 0xFF);
    }
  }
  const char mask[4] = {0x12, 0x34, 0x56, 0x78};
  if (masked)
  {
    frame.append(mask, 4);
  }
  for (std::size_t i = 0; i < payload.size(); ++i)
  {
    frame += masked ? static_cast<char>(payload[i] ^ mask[i % 4]) : payload[i];
  }
  return frame;
}

/// A client that speaks the upgrade by hand on a plain TCP socket, for what a well-behaved
/// client library never sends.
class RawClient
{
public:
  /// Connects and sends the upgrade request with the key, and the bytes given in the same
  /// write; the answer head is in response().
  explicit RawClient(std::uint16_t port, const std::string& key = "dGhlIHNhbXBsZSBub25jZQ==",
                     const std::string& afterRequest = std::string())
    : m_socket(Poco::Net::SocketAddress("::1", port))
  {
    m_socket.setReceiveTimeout(Poco::Timespan(10, 0));
    send("GET /ws HTTP/1.1\r\nHost: [::1]\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key +
         "\r\nSec-WebSocket-Version: 13\r\n\r\n" + afterRequest);
    char c = 0;
    while (m_response.find("\r\n\r\n") == std::string::npos && m_socket.receiveBytes(&c, 1) == 1)
    {
      m_response += c;
    }
  }

  const std::string& response() const { return m_response; }
  const Poco::Net::StreamSocket& socket() const { return m_socket; }

  void send(const std::string& bytes) { m_socket.sendBytes(bytes.data(), static_cast<int>(bytes.size())); }
  /// Ends the sending side (the server reads the end of the stream); the receiving side stays.
  void shutdownSend() { m_socket.shutdownSend(); }
  void setReceiveBufferSize(int bytes) { m_socket.setReceiveBufferSize(bytes); }

  /// The next frame of the server (never masked); flags 0 and an empty payload at the end of
  /// the stream.
  Frame receiveFrame()
  {
    std::string header = receiveBytes(2);
    if (header.size() < 2)
    {
      return Frame{"", 0};
    }
    std::uint64_t size = static_cast<unsigned char>(header[1]) & 0x7F;
    if (size >= 126)
    {
      const std::string extended = receiveBytes(size == 126 ? 2 : 8);
      size = 0;
      for (const char byte : extended)
      {
        size = (size << 8) | static_cast<unsigned char>(byte);
      }
    }
    return Frame{receiveBytes(static_cast<std::size_t>(size)), static_cast<unsigned char>(header[0])};
  }

  /// Up to count bytes: fewer only at the end of the stream.
  std::string receiveBytes(std::size_t count)
  {
    std::string bytes(count, '\0');
    std::size_t have = 0;
    while (have < count)
    {
      const int n = m_socket.receiveBytes(&bytes[have], static_cast<int>(count - have));
      if (n <= 0)
      {
        break;
      }
      have += static_cast<std::size_t>(n);
    }
    bytes.resize(have);
    return bytes;
  }

private:
  Poco::Net::StreamSocket m_socket;
  std::string m_response;
};

}  // namespace testing
}  // namespace Net
}  // namespace Zuno
