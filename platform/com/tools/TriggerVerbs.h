#pragma once

// qev-sim's verbs for the engine's own TriggerNotification service (their table is one family
// of QevSimVerbs.h):
//   trigger <method> ['<JSON object of the arguments>']
//       calls the method as the application of --as and prints its answer as one JSON line;
//   trigger-subscribe Notifications|Parameters [<element key>]
//       subscribes (to the resource, or to one element) as the application of --as and prints
//       every event of the subscription as one JSON line until interrupted (SIGINT, SIGTERM),
//       then unsubscribes.

#include <iosfwd>
#include <optional>
#include <string>

namespace ara::com::simulation {

/// What trigger-subscribe follows.
struct TriggerSubscription {
    std::string resource;                   // "Notifications" or "Parameters"
    std::optional<std::string> elementKey;  // UUID text; none for the whole resource
};

class TriggerVerbs final {
public:
    /// Runs a subscription on the channel at `socketPath` until interrupted; the exit code.
    static int subscribe(const std::string& socketPath, const std::string& caller,
                         const TriggerSubscription& subscription, std::ostream& out, std::ostream& error);
};

}  // namespace ara::com::simulation
