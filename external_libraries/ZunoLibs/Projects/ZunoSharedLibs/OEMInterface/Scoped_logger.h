#pragma once

#include <sstream>

#include "OEMInterface/OEMTypes.h"

namespace OEMInterface {

/// Collects one line of the dispatcher's own and hands it to the host's log (callLogMessage of
/// the owner) when it goes out of scope. The dispatcher's lines never reach the process log.
template <class Owner>
class Scoped_logger
{
public:
  Scoped_logger(_tag_zuno_log_levels level, Owner* owner) : m_level(level), m_owner(owner) {}
  Scoped_logger(const Scoped_logger&) = delete;
  Scoped_logger& operator=(const Scoped_logger&) = delete;

  ~Scoped_logger()
  {
    if (m_owner == nullptr)
    {
      return;
    }
    try
    {
      m_owner->callLogMessage(m_level, m_stream.str().c_str());
    }
    catch (...)
    {
      // A line for the host is never worth an exception out of a destructor.
    }
  }

  std::ostream& stream() { return m_stream; }

  template <typename T>
  std::ostream& operator<<(const T& value)
  {
    return m_stream << value;
  }

private:
  std::ostringstream m_stream;
  _tag_zuno_log_levels m_level;
  Owner* m_owner;
};

}  // namespace OEMInterface
