#include "SubscriptionHandling/SubscriptionTrigger.h"

namespace Zuno {
namespace Service {

SubscriptionTrigger::~SubscriptionTrigger() = default;

}  // namespace Service
}  // namespace Zuno
