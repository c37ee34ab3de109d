#pragma once

#include <istream>
#include <memory>

#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerSession.h>

namespace Zuno {
namespace Net {

/// The HTTP session of one server connection, with the body of its current request when that
/// is chunked: read strictly (RFC 9112, 7.1) from the session itself, instead of through Poco's
/// chunked stream, which ends a body quietly where its framing breaks. Chunk sizes are
/// hexadecimal (extensions after ";" are passed over), each chunk ends with CRLF, the last chunk
/// "0" with its trailer fields (passed over) and an empty line. A body that breaks the framing
/// fails its stream (bad, no failure of the connection recorded), as does one the client ends
/// before its last chunk; nothing past the body is read, so a request that follows on the
/// connection stays whole.
///
/// Threads: the connection's thread only.
class ConnectionSession : public Poco::Net::HTTPServerSession
{
public:
  ConnectionSession(const Poco::Net::StreamSocket& socket, Poco::Net::HTTPServerParams::Ptr params);
  ~ConnectionSession() override;

  /// A request begins: the strict reader of its body when it is chunked, none otherwise.
  void beginRequest(bool chunked);
  /// The strict reader of the current request's chunked body, null when it is not chunked.
  std::istream* chunkedBody() { return m_chunkedBody.get(); }

private:
  class ChunkedBodyBuf;
  class ChunkedBody;

  std::unique_ptr<std::istream> m_chunkedBody;
};

}  // namespace Net
}  // namespace Zuno
