#pragma once

#include <vector>

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/Mutex.h>

namespace Logging {

/// Fan-out channel: hands every message to each of its channels in list order. The object is
/// itself the ordered list of its channels.
///
/// Threads: m_mutex serialises log, addChannel and removeChannel, so every channel sees the
/// lines of all threads in one order. A channel must not log through the facade from its log.
class CompoundLogChannel : public Poco::Channel, public std::vector<Poco::AutoPtr<Poco::Channel>>
{
public:
  CompoundLogChannel() = default;

  void addChannel(Poco::AutoPtr<Poco::Channel> channel);
  /// Removes the first entry that is this very channel; no effect when there is none.
  void removeChannel(Poco::AutoPtr<Poco::Channel> channel);

  void log(const Poco::Message& message) override;

protected:
  ~CompoundLogChannel() override;

private:
  Poco::FastMutex m_mutex;
};

}  // namespace Logging
