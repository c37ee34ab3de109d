#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <string>
#include <vector>

#include "Http/HTTPEncoderDecoder.h"
#include "Message/DataMessageBase.h"
#include "RenderedAnswerStore.h"
#include "ThreadSafety/Mutex.h"
#include "Util/AccessibleStringStream.h"

namespace Poco {
namespace Net {
class HTTPServerRequest;
class HTTPServerResponse;
}  // namespace Net
}  // namespace Poco

namespace Zuno {

namespace Command {
class HttpRequest;
class HttpResponse;
}  // namespace Command

class HttpRequestHandlerBase;

/// One HTTP request on its way from the server thread that read it whole to the service's data
/// thread, and its answer on the way back. The data thread runs the service's operation and
/// prepares the answer (status and header fields on the server response, the body coded into
/// a buffer) but never touches the connection: the server thread sends what was prepared.
///
/// A server thread that has waited its limit before the data thread took the request withdraws
/// it: the data thread then drops it unprocessed, and never touches the handler, request and
/// response, which go with the server thread.
///
/// Threads: built, awaited and delivered on the server thread; processData and destroyData on
/// the data thread. m_mutex guards m_state; the server thread waits on m_changed with it
/// released. Everything else is touched by one thread at a time: by the data thread from
/// taking the request (Running) until it lets go of it (Done), by the server thread otherwise.
class XODDataMessage : public Util::DataMessageBase
{
public:
  /// Makes the request's encoder (which marks the answer's coding on the response).
  XODDataMessage(const HttpRequestHandlerBase& handler, Poco::Net::HTTPServerRequest& request,
                 Poco::Net::HTTPServerResponse& response);

  /// Server thread, before queueing: the request object, read whole, and its path segments.
  /// A GET or HEAD whose handler reads without changes (HttpRequestHandlerBase::readsChangeNothing)
  /// counts as changing no data.
  void setRequest(std::unique_ptr<Command::HttpRequest> parsed, std::vector<std::string> segments);

  /// The handler's answer, unless the request was withdrawn.
  void processData() override;
  /// Lets the server thread go on (after processData, or instead of it once the queue closed).
  void destroyData() override QEV_EXCLUDES(m_mutex);
  /// False for a GET or HEAD of a handler whose reads change nothing.
  bool changesData() const override { return !m_read; }

  /// Server thread: true once the data thread is done with the request; false when the limit
  /// passed before the data thread took it, which is then withdrawn.
  bool awaitData(std::chrono::milliseconds limit) QEV_EXCLUDES(m_mutex);
  /// Server thread, after awaitData: sends the prepared answer; 500 when the processing failed
  /// before the answer was prepared, 503 when the request was not processed.
  void deliver();

  // For the handler's answer on the data thread.
  Poco::Net::HTTPServerRequest& request() { return m_request; }
  Poco::Net::HTTPServerResponse& response() { return m_response; }
  const Command::HttpRequest& parsed() const { return *m_parsed; }
  const std::vector<std::string>& segments() const { return m_segments; }
  Net::HTTPEncoderDecoder& encoder() { return m_encoder; }
  /// The answer to send: header and body, or with headerOnly the header with the body's length.
  void prepare(const Command::HttpResponse& answer, bool headerOnly);
  /// The same for a GET or HEAD answer, with its entity tag; only the header (304) when the
  /// request's "If-None-Match" names that tag. With rendered, an answer whose tag is of its
  /// rendered body (within the store's size) is also handed out there for reuse: true then.
  bool prepareTagged(const Command::HttpResponse& answer, bool headerOnly,
                     RenderedAnswerStore::Answer* rendered = nullptr);
  /// A rendered answer kept from an earlier request, through the same tag, 304, coding and
  /// HEAD steps as a fresh one.
  void prepareRendered(const RenderedAnswerStore::Answer& answer, bool headerOnly);

protected:
  ~XODDataMessage() override;

private:
  enum class State
  {
    Queued,
    Running,
    Done,
    Withdrawn
  };
  enum class Delivery
  {
    Nothing,
    Header,
    HeaderWithBodyLength,
    HeaderAndBody
  };

  /// The steps after rendering: tag and 304, header, and the uncoded bytes coded into the body
  /// (none to write: the body holds them already).
  void prepareRenderedHeader(const Command::HttpResponse& header, unsigned int etag, const char* uncoded,
                             std::size_t size, bool headerOnly);

  const HttpRequestHandlerBase& m_handler;
  Poco::Net::HTTPServerRequest& m_request;
  Poco::Net::HTTPServerResponse& m_response;
  Net::HTTPEncoderDecoder m_encoder;
  std::unique_ptr<Command::HttpRequest> m_parsed;
  std::vector<std::string> m_segments;
  bool m_processed = false;
  bool m_read = false;
  Delivery m_delivery = Delivery::Nothing;
  Util::AccessibleStringStream m_body;
  qev::Mutex m_mutex;
  std::condition_variable m_changed;
  State m_state QEV_GUARDED_BY(m_mutex) = State::Queued;
};

}  // namespace Zuno
