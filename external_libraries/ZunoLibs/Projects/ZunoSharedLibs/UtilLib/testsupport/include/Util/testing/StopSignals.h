#pragma once
// The end of a test tool: SIGTERM or SIGINT, taken by one thread with sigwait.

#include <pthread.h>
#include <signal.h>

namespace Zuno {
namespace testing {

/// Blocks SIGTERM and SIGINT in the calling thread and in the threads it starts afterwards;
/// call it first in main.
inline sigset_t blockStopSignals()
{
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  return stopSignals;
}

/// Waits for one of the blocked stop signals.
inline void waitForStopSignal(const sigset_t& stopSignals)
{
  int signal = 0;
  sigwait(&stopSignals, &signal);
}

}  // namespace testing
}  // namespace Zuno
