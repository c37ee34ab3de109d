#pragma once

#include <string>

#include <Poco/SharedPtr.h>
#include <Poco/SynchronizedObject.h>

#include "Message/DataWaitMessageBase.h"
#include "ThreadSafety/Mutex.h"

namespace Zuno {
namespace TQService {

class TQServiceJSONDataCache;

/// An object-API call on its way to the data thread, with its result. It keeps its own copies
/// of the names it works on, since a caller whose wait ran out no longer holds them; the cache
/// itself must outlive the data thread. The caller and the data
/// thread share the message (reference counted), so a result taken late never touches a
/// destroyed message; the data thread never waits for the caller. The caller is released
/// after the work (destroyData signals the wait object), also when the work threw or the
/// message was released unprocessed at stop; the result is then the initial one.
///
/// Threads: processData on the data thread (or on the calling thread when that is the data
/// thread), getResult on the caller's; m_mutex guards the result.
template <typename T>
class TQDataWaitMessageBase : public Util::DataWaitMessageBase
{
public:
  using Result = T;

  void processData() override
  {
    const T value = processDataWithReturn();
    qev::MutexLock lock(m_mutex);
    m_result = value;
  }

  void getResult(T& out)
  {
    qev::MutexLock lock(m_mutex);
    out = m_result;
  }

  /// The message's work on the service's data.
  virtual T processDataWithReturn() = 0;

protected:
  TQDataWaitMessageBase(Poco::SharedPtr<Poco::SynchronizedObject> waitObject, T initial, TQServiceJSONDataCache& cache,
                        const std::string& service, const std::string& resource)
    : Util::DataWaitMessageBase(std::move(waitObject)),
      m_cache(cache),
      m_service(service),
      m_resource(resource),
      m_result(initial)
  {}
  ~TQDataWaitMessageBase() override = default;

  TQServiceJSONDataCache& m_cache;
  const std::string m_service;
  const std::string m_resource;

private:
  qev::Mutex m_mutex;
  T m_result QEV_GUARDED_BY(m_mutex);
};

}  // namespace TQService
}  // namespace Zuno
