#pragma once

#include <cstddef>
#include <ostream>
#include <sstream>

namespace Zuno {
namespace Util {

/// An output string stream whose written bytes can be read in place, without a copy.
class AccessibleStringStream : public std::ostream
{
public:
  class AccessibleStringBuf : public std::stringbuf
  {
  public:
    const char* writtenData() const { return pbase(); }
    std::size_t writtenSize() const { return static_cast<std::size_t>(pptr() - pbase()); }
  };

  AccessibleStringStream() : std::ostream(nullptr) { rdbuf(&m_buffer); }

  /// The first written byte; valid until the next write.
  const char* data() const { return m_buffer.writtenData(); }
  std::size_t size() const { return m_buffer.writtenSize(); }

private:
  AccessibleStringBuf m_buffer;
};

}  // namespace Util
}  // namespace Zuno
