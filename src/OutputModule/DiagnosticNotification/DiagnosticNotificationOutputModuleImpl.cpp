#include "OutputModule/DiagnosticNotification/DiagnosticNotificationOutputModuleImpl.h"

#include "CoreModule/Channel.h"
#include "OutputModule/ActiveNotificationChangedMessage.h"
#include "OutputModule/NotificationEvent.h"

namespace qev::dino {

DiagnosticNotificationOutputModuleImpl::~DiagnosticNotificationOutputModuleImpl() {
    // The module thread uses the lists; it ends before they go.
    stopThread();
}

std::weak_ptr<ObjectOutputMessageInterface> DiagnosticNotificationOutputModuleImpl::getObjectOutputMessageInterface() {
    return std::static_pointer_cast<ObjectOutputMessageInterface>(shared_from_this());
}

void DiagnosticNotificationOutputModuleImpl::setDiagnosticNotificationServiceFactory(
    std::shared_ptr<DiagnosticNotificationServiceFactory> factory) {
    serviceFactory_ = std::move(factory);
}

tq::TransactionId DiagnosticNotificationOutputModuleImpl::notificationDeleted(
    tq::TransactionId id, std::string notificationUuid, std::shared_ptr<VehicleStatusNotificationElement>) {
    auto message = std::make_unique<NotificationEvent>(std::move(notificationUuid), nullptr);
    message->setTransactionId(id);
    return enqueue(std::move(message));
}

tq::TransactionId DiagnosticNotificationOutputModuleImpl::activeNotificationChanged(
    tq::TransactionId id, std::vector<std::shared_ptr<Channel>> channels) {
    for (const auto& channel : channels) {
        if (const auto shown = channel ? channel->getActiveNotification() : nullptr) {
            auto message = std::make_unique<ActiveNotificationChangedMessage>(*shown);
            message->setTransactionId(id);
            return enqueue(std::move(message));
        }
    }
    return id;
}

bool DiagnosticNotificationOutputModuleImpl::processMessage(tq::Message<MessageTypeOutput>& message) {
    switch (message.getMessageType()) {
        case MessageTypeOutput::NOTIFICATION_DELETED:
            notifications_.deleteNotification(static_cast<NotificationEvent&>(message).getNotificationUuid());
            return true;
        case MessageTypeOutput::ACTIVE_NOTIFICATION_CHANGED:
            notifications_.addActivatedNotification(
                static_cast<ActiveNotificationChangedMessage&>(message).getActiveNotification());
            return true;
        default:
            return false;
    }
}

}  // namespace qev::dino
