#pragma once

#include <cstdint>

namespace Zuno {
namespace Service {

/// Who wrote a change of a service's data: a client (its request), or the application itself
/// (what it decided, written through its object API). What the application wrote is the work the
/// service exists for: the subscriptions it concerns are served ahead of those that clients'
/// writes marked (SubscriptionUpdater), and their loads go ahead of the clients' requests and
/// loads on the data thread (ISubscriptionDataSource::fetchData).
enum class ChangeOrigin : std::uint8_t
{
  CLIENT,
  APPLICATION
};

}  // namespace Service
}  // namespace Zuno
