#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <Poco/Net/SocketAddress.h>

#include "Command/WebSocketRequestObject.h"
#include "Logging/LineLimitScope.h"

namespace Zuno {
namespace Service {

/// Why a subscription is refused, as an HTTP status number; 0 while it is not.
enum SubscriptionError : std::uint16_t
{
  SUBSCRIPTION_ACCEPTED = 0,
  SUBSCRIPTION_BAD_REQUEST = 400,
  SUBSCRIPTION_FORBIDDEN = 403,
  SUBSCRIPTION_NOT_FOUND = 404,
  SUBSCRIPTION_UNAVAILABLE = 503
};

/// The request part of one subscription: the client's subscribe request (its URL path and
/// criteria), the server side and client addresses of its WebSocket, the log limit of its
/// connection, and the reason it was refused with, if it was. The local port tells the data
/// source which service's data to read.
///
/// Threads: built on the thread that receives the request; setLineLimit and cancel are called
/// while the subscription is made and vetted, on that thread, before the subscription is shared.
/// Afterwards the request part is only read (a copy of it on the data thread too).
class SubscriptionRequest : public Command::WebSocketRequestObject
{
public:
  SubscriptionRequest(const Command::WebSocketRequestObject& request, const Poco::Net::SocketAddress& localAddress,
                      const Poco::Net::SocketAddress& peerAddress);
  ~SubscriptionRequest() override;

  /// The bytes of the request's event URI as text: what its client's subscription is charged
  /// for, and what the limit of an event is measured in.
  static std::size_t eventBytes(const Command::WebSocketRequestObject& request);

  /// Stores the reason, replacing an earlier one; nothing else.
  virtual void cancel(SubscriptionError error, const std::string& message);
  /// The log limit of the client's connection: what a load for the subscription writes to the
  /// log is that client's, like the lines of its refused requests (see WebSocketGenericRequestProcessor),
  /// wherever the load runs. None by default.
  void setLineLimit(const Logging::LineLimitRoute& route) { m_lineLimit = route; }

  const Poco::Net::SocketAddress& getLocalAddress() const { return m_localAddress; }
  const Poco::Net::SocketAddress& getPeerAddress() const { return m_peerAddress; }
  SubscriptionError getCancelError() const { return m_cancelError; }
  const std::string& getCancelMessage() const { return m_cancelMessage; }
  /// eventBytes of the request, taken at construction.
  std::size_t getEventBytes() const { return m_eventBytes; }
  const Logging::LineLimitRoute& getLineLimit() const { return m_lineLimit; }

private:
  Poco::Net::SocketAddress m_localAddress;
  Poco::Net::SocketAddress m_peerAddress;
  const std::size_t m_eventBytes;
  Logging::LineLimitRoute m_lineLimit;
  SubscriptionError m_cancelError = SUBSCRIPTION_ACCEPTED;
  std::string m_cancelMessage;
};

}  // namespace Service
}  // namespace Zuno
