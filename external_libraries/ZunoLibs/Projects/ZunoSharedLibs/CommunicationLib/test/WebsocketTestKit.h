#pragma once
// Test kit of the WebSocket tests: recorders of the manager's events, a server that upgrades
// every request on [::1] and registers it with a manager, and clients on loopback.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <Poco/Delegate.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Net/WebSocket.h>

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

/// Records the close events of a manager and the data events of a dispatcher (the manager or a
/// splitter behind it) for as long as it lives.
class EventRecorder
{
public:
  EventRecorder(WebsocketConnectionManager& manager, IWebsocketDataEventDispatcher& data)
    : m_manager(manager), m_data(data)
  {
    m_manager.socketClosedEvent += Poco::delegate(this, &EventRecorder::onClosed);
    m_data.dataAvailableEvent += Poco::delegate(this, &EventRecorder::onData);
  }

  ~EventRecorder()
  {
    m_manager.socketClosedEvent -= Poco::delegate(this, &EventRecorder::onClosed);
    m_data.dataAvailableEvent -= Poco::delegate(this, &EventRecorder::onData);
  }

  Recorder<ClosedConnection> closed;
  Recorder<ReceivedData> received;

private:
  void onClosed(const void*, const WebsocketEventPayload& payload)
  {
    closed.add(ClosedConnection{payload.websocket.peerAddress().port(), payload.reason});
  }

  void onData(const void*, const WebsocketDataEventPayload& payload)
  {
    received.add(ReceivedData{payload.websocket.peerAddress().port(), payload.data, payload.flags});
  }

  WebsocketConnectionManager& m_manager;
  IWebsocketDataEventDispatcher& m_data;
};

/// A Poco HTTP server on [::1] (any free port) that upgrades every request and registers the
/// connection with the manager and the ping timeout given; it keeps a proxy of each.
class UpgradeServer
{
public:
  explicit UpgradeServer(WebsocketConnectionManager& manager, long pingTimeoutMs = 0)
    : m_server(new Factory(*this, manager, pingTimeoutMs),
               Poco::Net::ServerSocket(Poco::Net::SocketAddress("[::1]:0")), new Poco::Net::HTTPServerParams())
  {
    m_server.start();
  }

  ~UpgradeServer() { m_server.stopAll(true); }

  std::uint16_t port() const { return m_server.port(); }

  /// The proxy of the connection whose peer is on the port (waits for its registration).
  WebSocketProxy proxyOf(std::uint16_t peerPort)
  {
    for (std::size_t count = 1; m_proxies.waitForCount(count); ++count)
    {
      const WebSocketProxy proxy = m_proxies.items()[count - 1];
      if (proxy.peerAddress().port() == peerPort)
      {
        return proxy;
      }
    }
    throw std::runtime_error("no connection from port " + std::to_string(peerPort));
  }

  WebSocketProxy proxyOf(const Poco::Net::Socket& client) { return proxyOf(client.address().port()); }

private:
  class Handler : public Poco::Net::HTTPRequestHandler
  {
  public:
    Handler(UpgradeServer& server, WebsocketConnectionManager& manager, long pingTimeoutMs)
      : m_server(server), m_manager(manager), m_pingTimeoutMs(pingTimeoutMs)
    {
    }

    void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override
    {
      Poco::SharedPtr<Poco::Net::WebSocket> socket(new Poco::Net::WebSocket(request, response));
      m_server.m_proxies.add(m_manager.addConnection(socket, m_pingTimeoutMs));
    }

  private:
    UpgradeServer& m_server;
    WebsocketConnectionManager& m_manager;
    long m_pingTimeoutMs;
  };

  class Factory : public Poco::Net::HTTPRequestHandlerFactory
  {
  public:
    Factory(UpgradeServer& server, WebsocketConnectionManager& manager, long pingTimeoutMs)
      : m_server(server), m_manager(manager), m_pingTimeoutMs(pingTimeoutMs)
    {
    }

    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override
    {
      return new Handler(m_server, m_manager, m_pingTimeoutMs);
    }

  private:
    UpgradeServer& m_server;
    WebsocketConnectionManager& m_manager;
    long m_pingTimeoutMs;
  };

  Recorder<WebSocketProxy> m_proxies;
  Poco::Net::HTTPServer m_server;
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
  std::vector<char> buffer(1 << 20);
  int flags = 0;
  const int n = socket.receiveFrame(buffer.data(), static_cast<int>(buffer.size()), flags);
  return Frame{std::string(buffer.data(), n > 0 ? static_cast<std::size_t>(n) : 0), flags};
}

/// A client that speaks the upgrade by hand on a plain TCP socket, for what a well-behaved
/// client library never sends.
class RawClient
{
public:
  /// Connects and sends the upgrade request with the key; the answer head is in response().
  RawClient(std::uint16_t port, const std::string& key = "dGhlIHNhbXBsZSBub25jZQ==")
    : m_socket(Poco::Net::SocketAddress("::1", port))
  {
    m_socket.setReceiveTimeout(Poco::Timespan(10, 0));
    const std::string request = "GET /ws HTTP/1.1\r\nHost: [::1]\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Key: " +
                                key + "\r\nSec-WebSocket-Version: 13\r\n\r\n";
    m_socket.sendBytes(request.data(), static_cast<int>(request.size()));
    char c = 0;
    while (m_response.find("\r\n\r\n") == std::string::npos && m_socket.receiveBytes(&c, 1) == 1)
    {
      m_response += c;
    }
  }

  const std::string& response() const { return m_response; }
  Poco::Net::StreamSocket& socket() { return m_socket; }
  std::uint16_t port() const { return m_socket.address().port(); }

  void send(const std::string& bytes) { m_socket.sendBytes(bytes.data(), static_cast<int>(bytes.size())); }

private:
  Poco::Net::StreamSocket m_socket;
  std::string m_response;
};

}  // namespace testing
}  // namespace Net
}  // namespace Zuno
