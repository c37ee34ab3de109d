#pragma once

#include <istream>
#include <ostream>

#include <Poco/SharedPtr.h>

namespace Poco {
class DeflatingOutputStream;
class InflatingInputStream;
namespace Net {
class HTTPRequest;
class HTTPResponse;
}  // namespace Net
}  // namespace Poco

namespace Zuno {
namespace Net {

/// The content coding of one HTTP exchange: inflates a gzip- or deflate-coded request body and
/// compresses the answer with deflate (preferred) or gzip when the client accepts it. A coding
/// the client lists with quality 0 is not chosen.
///
/// Threads: one per request, used by one thread at a time.
class HTTPEncoderDecoder
{
public:
  /// Decides the codings and sets the answer's "Content-Encoding" at once.
  HTTPEncoderDecoder(const Poco::Net::HTTPRequest& request, Poco::Net::HTTPResponse& response);
  /// Closes a compressing stream that is still open.
  virtual ~HTTPEncoderDecoder();

  HTTPEncoderDecoder(const HTTPEncoderDecoder&) = delete;
  HTTPEncoderDecoder& operator=(const HTTPEncoderDecoder&) = delete;

  /// The stream to read the request body from: an inflating stream over body, or body itself.
  /// Each call with a coded body makes a new stream, which replaces the earlier one.
  std::istream& getInputStream(std::istream& body);
  /// The stream to write the answer body into: a compressing stream over body, or body itself.
  /// Each call with a coded answer makes a new stream; the data is complete once it is closed.
  /// The destructor closes the last one, so body must outlive the encoder unless the caller
  /// closes that stream first.
  std::ostream& getOutputStream(std::ostream& body);

  /// The compressing stream of the last getOutputStream, or null.
  Poco::DeflatingOutputStream* outputStream() { return m_outputStream.get(); }

  bool isRequestGzip() const { return m_requestGzip; }
  bool isRequestDeflate() const { return m_requestDeflate; }
  bool isResponseGzip() const { return m_responseGzip; }
  bool isResponseDeflate() const { return m_responseDeflate; }

private:
  bool m_requestGzip = false;
  bool m_requestDeflate = false;
  bool m_responseGzip = false;
  bool m_responseDeflate = false;
  Poco::SharedPtr<Poco::DeflatingOutputStream> m_outputStream;
  Poco::SharedPtr<Poco::InflatingInputStream> m_inputStream;
};

}  // namespace Net
}  // namespace Zuno
