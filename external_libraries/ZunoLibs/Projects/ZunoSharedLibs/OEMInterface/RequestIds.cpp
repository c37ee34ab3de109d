/*
 * Hands out request ids from one process-wide atomic counter that starts at 0.
 */
#include <atomic>

#include "OEMInterface/OEMRequestResponseEventBinding.h"

namespace OEMInterface {

RequestId_t drawRequestId()
{
  static std::atomic<RequestId_t> nextRequestId{0};
  return nextRequestId.fetch_add(1);
}

}  // namespace OEMInterface
