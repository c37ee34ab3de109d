#pragma once

#include <Poco/BasicEvent.h>
#include <Poco/Mutex.h>

namespace Zuno {
namespace Service {

/// The start and stop events of a web-interface service, published in the service locator so
/// that any part of the program can listen. The sender is the service's bootstrap.
///
/// Threads: the events call their delegates synchronously on the thread that starts or stops
/// the service; delegates are added and removed under the events' own locks.
class ServiceNotifications
{
public:
  /// After a successful start.
  Poco::BasicEvent<void, Poco::FastMutex> serviceStarted;
  /// Before the service's own stop steps, while it still runs.
  Poco::BasicEvent<void, Poco::FastMutex> serviceStopping;
};

}  // namespace Service
}  // namespace Zuno
