#pragma once

#include "OutputModule/DiagnosticNotification/DiagnosticNotificationService.h"

#include <kpx/services/diagnosticnotification/DiagnosticNotificationSkeleton.h>

namespace qev::dino {

/// The DiagnosticNotification service bound to its skeleton: start sets the field
/// `notifications` to the current lists and then offers the service, stop withdraws it, and
/// every change of the lists sets the field again, which answers later get requests and
/// reaches every subscriber of its change notification.
///
/// Threads: as DiagnosticNotificationService; the field guards its value itself against the
/// get requests on the platform's method threads.
class DiagnosticNotificationServiceImpl final
    : public DiagnosticNotificationService,
      public kpx::services::diagnosticnotification::skeleton::DiagnosticNotificationSkeleton {
public:
    DiagnosticNotificationServiceImpl(ara::com::InstanceIdentifier instance, ara::com::MethodCallProcessingMode mode);

    /// Needs a logger.
    bool initialize() override;
    bool reinitialize() override;
    /// False when the platform refuses the offer (another skeleton offers the instance).
    bool start() override;
    bool stop() override;
    bool shutdown() override;

    void sendUpdate(const DiagnosticNotificationNotifications& lists) override;

    /// Always three structures, list ids 0, 1, 2 in this order, each with the ids of its
    /// list in list order; an empty list's ids are absent.
    static kpx::services::diagnosticnotification::datatypes::DT_notifications mapToExternal(
        const DiagnosticNotificationNotifications& lists);
};

}  // namespace qev::dino
