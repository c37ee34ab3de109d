#include "TriggerNotificationModule/provider/SourceGrants.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace kpx::services::ovq::triggernotification::provider {

namespace {

/// Sources granted to an application besides its own name: {application, source}, one row each.
/// None so far.
constexpr std::array<std::pair<std::string_view, std::string_view>, 0> EXTRA_GRANTS{};

}  // namespace

bool isSourceGranted(const std::string& application, const std::string& source) {
    if (application.empty()) {
        return false;
    }
    return application == source ||
           std::any_of(EXTRA_GRANTS.begin(), EXTRA_GRANTS.end(),
                       [&](const auto& grant) { return grant.first == application && grant.second == source; });
}

}  // namespace kpx::services::ovq::triggernotification::provider
