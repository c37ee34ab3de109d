/*
 * Builds a subscription's request part from the client's WebSocket request and the socket's two
 * addresses, and charges it once, at construction, the text size of its event URI. Later, cancel
 * only records a refusal reason and message for readers.
 */
#include "SubscriptionHandling/SubscriptionRequest.h"

namespace Zuno {
namespace Service {

SubscriptionRequest::SubscriptionRequest(const Command::WebSocketRequestObject& request,
                                         const Poco::Net::SocketAddress& localAddress,
                                         const Poco::Net::SocketAddress& peerAddress)
  : Command::WebSocketRequestObject(request),
    m_localAddress(localAddress),
    m_peerAddress(peerAddress),
    m_eventBytes(eventBytes(request))
{
}

std::size_t SubscriptionRequest::eventBytes(const Command::WebSocketRequestObject& request)
{
  // The size is the character count of the URI's text form: an event URI printed as 18 characters
  // costs 18.
  return request.getEvent().toString().size();
}

SubscriptionRequest::~SubscriptionRequest() = default;

void SubscriptionRequest::cancel(SubscriptionError error, const std::string& message)
{
  m_cancelError = error;
  m_cancelMessage = message;
}

}  // namespace Service
}  // namespace Zuno
