#include "Util/HeapTrim.h"

#include <atomic>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace Zuno {
namespace Util {

namespace {

std::atomic<bool> trimRequested{false};

}  // namespace

void HeapTrim::request()
{
  trimRequested.store(true);
}

bool HeapTrim::requested()
{
  return trimRequested.load();
}

void HeapTrim::trim()
{
  // Cleared first: a release that asks while the trim runs is served by the next one.
  trimRequested.store(false);
#ifdef __GLIBC__
  ::malloc_trim(0);
#endif
}

}  // namespace Util
}  // namespace Zuno
