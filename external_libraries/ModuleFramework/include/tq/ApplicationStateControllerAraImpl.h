#pragma once

#include <tq/ApplicationStateControllerBase.h>

#include <ara/exec/application_client.h>

namespace tq {

/// Reports over a platform execution client made for each report; keeps no state, so a
/// failed report is simply tried afresh next time.
class ApplicationStateControllerAraImpl final : public ApplicationStateControllerBase {
public:
    static ara::exec::ApplicationState mapApplicationStateToAra(ApplicationState state);
    /// INITIALIZING is not reported (true); otherwise true when the platform accepted it.
    bool reportApplicationState(ApplicationState state) override;
};

}  // namespace tq
