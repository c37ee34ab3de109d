#pragma once

#include <vector>

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/Message.h>

#include "ThreadSafety/Mutex.h"

namespace Logging {

class SelectiveChannel;

/// Fan-out channel: hands every message to each of its channels in list order. The object is
/// itself the ordered list of its channels; they are added and removed through addChannel and
/// removeChannel only.
///
/// Threads: log, addChannel and removeChannel hold m_mutex exclusively, so every channel sees
/// the lines of all threads in one order; takes holds it shared, so the threads that ask
/// whether a line is wanted do not wait for each other. A channel must not log through the
/// facade from its log.
class CompoundLogChannel : public Poco::Channel, public std::vector<Poco::AutoPtr<Poco::Channel>>
{
public:
  CompoundLogChannel() = default;

  void addChannel(Poco::AutoPtr<Poco::Channel> channel) QEV_EXCLUDES(m_mutex);
  /// Removes the first entry that is this very channel; no effect when there is none.
  void removeChannel(Poco::AutoPtr<Poco::Channel> channel) QEV_EXCLUDES(m_mutex);

  void log(const Poco::Message& message) override QEV_EXCLUDES(m_mutex);

  /// Whether some channel would pass on a line of the priority: one that is no
  /// SelectiveChannel takes every line.
  bool takes(Poco::Message::Priority priority) const QEV_EXCLUDES(m_mutex);

protected:
  ~CompoundLogChannel() override;

private:
  mutable qev::SharedMutex m_mutex;
  /// Beside each channel of the list, the same channel as SelectiveChannel, or null.
  std::vector<const SelectiveChannel*> m_selective QEV_GUARDED_BY(m_mutex);
};

}  // namespace Logging
