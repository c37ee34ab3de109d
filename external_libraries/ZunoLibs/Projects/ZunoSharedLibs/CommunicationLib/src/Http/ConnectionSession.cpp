#include "Http/ConnectionSession.h"

#include <algorithm>
#include <cstddef>
#include <streambuf>
#include <string>

#include <Poco/Ascii.h>
#include <Poco/Exception.h>
#include <Poco/NumberParser.h>

namespace Zuno {
namespace Net {

namespace {

/// The longest line of a chunk size (with its extensions) or of a trailer field.
const std::size_t MAX_LINE = 4096;
/// The most bytes of trailer fields.
const std::size_t MAX_TRAILER = 64 * 1024;

}  // namespace

/// Reads the chunked body from the session byte-exact; throws Poco::DataFormatException where
/// the framing breaks and Poco::IOException where the connection ends first (both reach the
/// reader as the stream's bad state).
class ConnectionSession::ChunkedBodyBuf : public std::streambuf
{
public:
  explicit ChunkedBodyBuf(ConnectionSession& session) : m_session(session) {}

protected:
  int_type underflow() override
  {
    if (gptr() < egptr())
    {
      return traits_type::to_int_type(*gptr());
    }
    if (m_ended)
    {
      return traits_type::eof();
    }
    if (m_left == 0)
    {
      if (m_inChunks)
      {
        // The chunk's data ends with CRLF.
        if (!line().empty())
        {
          throw Poco::DataFormatException("Chunk data longer than its size");
        }
      }
      m_inChunks = true;
      m_left = chunkSize(line());
      if (m_left == 0)
      {
        skipTrailer();
        m_ended = true;
        return traits_type::eof();
      }
    }
    const int count = m_session.read(m_buffer, static_cast<std::streamsize>(std::min<std::size_t>(sizeof(m_buffer), m_left)));
    if (count <= 0)
    {
      throw Poco::IOException("Chunked body ended early");
    }
    m_left -= static_cast<std::size_t>(count);
    setg(m_buffer, m_buffer, m_buffer + count);
    return traits_type::to_int_type(*gptr());
  }

private:
  /// One line without its CRLF (a bare LF is taken too).
  std::string line()
  {
    std::string text;
    for (;;)
    {
      const int c = m_session.get();
      if (c == traits_type::eof())
      {
        throw Poco::IOException("Chunked body ended early");
      }
      if (c == '\n')
      {
        if (!text.empty() && text.back() == '\r')
        {
          text.pop_back();
        }
        return text;
      }
      if (text.size() >= MAX_LINE)
      {
        throw Poco::DataFormatException("Chunk line too long");
      }
      text += static_cast<char>(c);
    }
  }

  /// The size of a chunk-size line: hexadecimal digits, then blanks and extensions.
  static std::size_t chunkSize(const std::string& text)
  {
    std::size_t end = 0;
    while (end < text.size() && Poco::Ascii::isHexDigit(text[end]))
    {
      ++end;
    }
    std::size_t rest = end;
    while (rest < text.size() && (text[rest] == ' ' || text[rest] == '\t'))
    {
      ++rest;
    }
    Poco::UInt64 size = 0;
    if (end == 0 || end > 15 || (rest < text.size() && text[rest] != ';') ||
        !Poco::NumberParser::tryParseHex64(text.substr(0, end), size))
    {
      throw Poco::DataFormatException("Malformed chunk size");
    }
    return static_cast<std::size_t>(size);
  }

  void skipTrailer()
  {
    std::size_t read = 0;
    for (std::string field = line(); !field.empty(); field = line())
    {
      read += field.size();
      if (read > MAX_TRAILER)
      {
        throw Poco::DataFormatException("Chunked trailer too long");
      }
    }
  }

  ConnectionSession& m_session;
  std::size_t m_left = 0;
  bool m_inChunks = false;
  bool m_ended = false;
  char m_buffer[8192];
};

class ConnectionSession::ChunkedBody : public std::istream
{
public:
  explicit ChunkedBody(ConnectionSession& session) : std::istream(nullptr), m_buffer(session) { rdbuf(&m_buffer); }

private:
  ChunkedBodyBuf m_buffer;
};

ConnectionSession::ConnectionSession(const Poco::Net::StreamSocket& socket, Poco::Net::HTTPServerParams::Ptr params)
  : Poco::Net::HTTPServerSession(socket, params)
{
}

ConnectionSession::~ConnectionSession() = default;

void ConnectionSession::beginRequest(bool chunked)
{
  m_chunkedBody.reset(chunked ? new ChunkedBody(*this) : nullptr);
}

}  // namespace Net
}  // namespace Zuno
