#pragma once
// Values that other threads record, with a wait for their number: the one value recorder of the
// web-interface libraries' tests (lines of the logging facade: Logging/testing/RecordingChannel.h).

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace Zuno {
namespace testing {

template <typename T>
class Recorder
{
public:
  void add(const T& value)
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_items.push_back(value);
    m_changed.notify_all();
  }

  /// Waits (generous deadline) until at least count values were recorded.
  bool waitForCount(std::size_t count)
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_items.size() >= count; });
  }

  std::vector<T> items() const
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_items;
  }

private:
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<T> m_items;
};

}  // namespace testing
}  // namespace Zuno
