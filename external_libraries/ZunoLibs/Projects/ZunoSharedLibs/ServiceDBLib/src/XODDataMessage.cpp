/*
 * Carries one HTTP request between a server thread and the data thread through a small state
 * machine under m_mutex: Queued, then Running when processData takes it, Done when destroyData
 * lets it go, or Withdrawn when the server thread's wait ran out first. During processData the
 * handler's answer calls prepare, prepareTagged or prepareRendered. These set header fields on the
 * response, code the body into m_body and record in m_delivery what is to be sent. deliver then
 * runs on the server thread after awaitData and turns m_delivery and m_processed into what goes
 * out.
 */
#include "XODDataMessage.h"

#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>

#include "Command/HttpRequest.h"
#include "Command/HttpResponse.h"
#include "Http/HTTPCacheHandler.h"
#include "Http/ZunoHttpCacheHandler.h"
#include "HttpRequestHandlerBase.h"

namespace Zuno {

XODDataMessage::XODDataMessage(const HttpRequestHandlerBase& handler, Poco::Net::HTTPServerRequest& request,
                               Poco::Net::HTTPServerResponse& response)
  : m_handler(handler), m_request(request), m_response(response), m_encoder(request, response)
{
}

XODDataMessage::~XODDataMessage() = default;

void XODDataMessage::setRequest(std::unique_ptr<Command::HttpRequest> parsed, std::vector<std::string> segments)
{
  m_parsed = std::move(parsed);
  m_segments = std::move(segments);
  const std::string& method = m_request.getMethod();
  // Example: a HEAD whose handler's reads change nothing sets m_read, so changesData reports
  // false. A POST, or a GET on a handler whose reads change data, keeps it true.
  m_read = (method == Poco::Net::HTTPRequest::HTTP_GET || method == Poco::Net::HTTPRequest::HTTP_HEAD) &&
           m_handler.readsChangeNothing();
}

void XODDataMessage::processData()
{
  {
    qev::MutexLock lock(m_mutex);
    // The state is checked and moved to Running under one lock, so from here on awaitData can no
    // longer withdraw the request.
    if (m_state == State::Withdrawn)
    {
      return;
    }
    m_state = State::Running;
  }
  // Written outside the lock; the server thread reads it in deliver only after it has seen Done
  // under the lock.
  m_processed = true;
  m_handler.answer(*this);
}

void XODDataMessage::destroyData()
{
  {
    qev::MutexLock lock(m_mutex);
    // After a withdrawal nobody waits, so there is nobody to wake.
    if (m_state == State::Withdrawn)
    {
      return;
    }
    m_state = State::Done;
  }
  m_changed.notify_one();  // the one server thread
}

bool XODDataMessage::awaitData(std::chrono::milliseconds limit)
{
  qev::MutexLock lock(m_mutex);
  const auto done = [this]() QEV_REQUIRES(m_mutex) { return m_state == State::Done; };
  // Example: with a limit of 2000 ms and the data thread finishing at 800 ms, this returns true.
  // If the data thread had not taken the request by 2000 ms, the state would still be Queued.
  if (lock.waitFor(m_changed, limit, done))
  {
    return true;
  }
  if (m_state == State::Queued)
  {
    // Under the same lock that processData and destroyData check, so both return at once when they
    // later see Withdrawn.
    m_state = State::Withdrawn;
    return false;
  }
  // Taken already: its answer comes, however long the operation takes.
  lock.wait(m_changed, done);
  return true;
}

void XODDataMessage::prepare(const Command::HttpResponse& answer, bool headerOnly)
{
  // Hands the response, the encoder and the body buffer to the answer to fill.
  answer.prepare(m_response, m_encoder, m_body);
  m_delivery = headerOnly ? Delivery::HeaderWithBodyLength : Delivery::HeaderAndBody;
}

bool XODDataMessage::prepareTagged(const Command::HttpResponse& answer, bool headerOnly,
                                   RenderedAnswerStore::Answer* rendered)
{
  // An answer whose tag is not of its rendered body takes the other route: the cache handler
  // decides from the answer itself, or else the plain prepare runs. Nothing is offered to the
  // store.
  if (!Net::ZunoHttpCacheHandler::tagsRenderedBody(answer))
  {
    if (Net::ZunoHttpCacheHandler::handleRequest(m_request, m_response, answer))
    {
      m_delivery = Delivery::Header;
      return false;
    }
    prepare(answer, headerOnly);
    return false;
  }
  // One rendering serves tag and body; an uncoded body is rendered where it is sent from.
  const bool coded = m_encoder.isResponseDeflate() || m_encoder.isResponseGzip();
  // With gzip or deflate, the uncoded bytes need a buffer of their own, because m_body will hold
  // the coded ones. Without coding, the body is rendered straight into m_body and nothing is
  // copied later.
  std::unique_ptr<Util::AccessibleStringStream> uncoded(coded ? new Util::AccessibleStringStream() : nullptr);
  Util::AccessibleStringStream& body = coded ? *uncoded : m_body;
  answer.writeBody(body);
  // The tag is taken over the uncoded bytes, so the same content gives the same tag whatever
  // coding a request asked for.
  const unsigned int etag = Net::HTTPCacheHandler::calculateETag(body.data(), static_cast<unsigned int>(body.size()));
  // Example: a 300 KiB body is over MAX_BODY_BYTES (256 KiB), so it is sent but not handed to the
  // store, and false tells the caller nothing was kept.
  const bool kept = rendered != nullptr && body.size() <= RenderedAnswerStore::MAX_BODY_BYTES;
  if (kept)
  {
    rendered->header.setStatus(answer.getStatus());
    rendered->header.contentType = answer.contentType;
    rendered->header.location = answer.location;
    rendered->body.assign(body.data(), body.size());
    rendered->etag = etag;
  }
  prepareRenderedHeader(answer, etag, coded ? body.data() : nullptr, body.size(), headerOnly);
  return kept;
}

void XODDataMessage::prepareRendered(const RenderedAnswerStore::Answer& answer, bool headerOnly)
{
  // A kept body is uncoded, so it is always coded afresh into this request's m_body with this
  // request's encoder.
  prepareRenderedHeader(answer.header, answer.etag, answer.body.data(), answer.body.size(), headerOnly);
}

void XODDataMessage::prepareRenderedHeader(const Command::HttpResponse& header, unsigned int etag,
                                           const char* uncoded, std::size_t size, bool headerOnly)
{
  // When the tag matches the request, only the header goes out and no body is coded.
  if (Net::HTTPCacheHandler::handleRequest(m_request, m_response, etag))
  {
    m_delivery = Delivery::Header;
    return;
  }
  header.prepareHeader(m_response);
  if (uncoded != nullptr)
  {
    Command::HttpResponse::writeCoded(m_encoder, m_body, uncoded, size);
  }
  m_delivery = headerOnly ? Delivery::HeaderWithBodyLength : Delivery::HeaderAndBody;
}

void XODDataMessage::deliver()
{
  switch (m_delivery)
  {
  case Delivery::Nothing:
    // Processed without an answer: it failed; not processed: the data thread did not take it.
    Command::HttpResponse::createError(m_processed ? Poco::Net::HTTPResponse::HTTP_INTERNAL_SERVER_ERROR
                                                   : Poco::Net::HTTPResponse::HTTP_SERVICE_UNAVAILABLE,
                                       "")
      .send(m_response, m_encoder, false);
    return;
  case Delivery::Header:
    // The header alone, logged after it was sent.
    m_response.send();
    Command::HttpResponse::logResponseHeader(m_response);
    return;
  case Delivery::HeaderWithBodyLength:
  case Delivery::HeaderAndBody:
    // The flag sends the header with the prepared body's length but without the body, as for a
    // HEAD.
    Command::HttpResponse::sendPrepared(m_response, m_body, m_delivery == Delivery::HeaderWithBodyLength);
    return;
  }
}

}  // namespace Zuno
