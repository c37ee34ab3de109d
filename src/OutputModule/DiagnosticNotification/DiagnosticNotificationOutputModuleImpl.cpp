/*
 * Runs the diagnostic-notification output. Core-thread reports of deletions and of
 * active-notification changes become messages on the module's queue. The module thread hands each
 * one to the service, which updates its lists and publishes them. The life-cycle steps create the
 * service from the factory on initialise, forward reinitialise, start and stop to it, and drop it
 * on shutdown. Each queued message keeps the core's transaction id.
 */
#include "OutputModule/DiagnosticNotification/DiagnosticNotificationOutputModuleImpl.h"

#include "CoreModule/Channel.h"
#include "OutputModule/ActiveNotificationChangedMessage.h"
#include "OutputModule/NotificationEvent.h"

namespace qev::dino {

DiagnosticNotificationOutputModuleImpl::~DiagnosticNotificationOutputModuleImpl() {
    // The module thread uses the service; it ends before the service goes.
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
    // The element is of no concern here; the message carries an empty view of it.
    auto message = std::make_unique<NotificationEvent>(std::move(notificationUuid),
                                                       std::make_shared<VehicleStatusNotificationOutputObject>());
    message->setTransactionId(id);
    return enqueue(std::move(message));
}

tq::TransactionId DiagnosticNotificationOutputModuleImpl::activeNotificationChanged(
    tq::TransactionId id, std::vector<std::shared_ptr<Channel>> channels) {
    for (const auto& channel : channels) {
        // Empty channel pointers and channels showing nothing are skipped; the first hit ends the
        // loop.
        if (const auto shown = channel ? channel->getActiveNotification() : nullptr) {
            // The copy is taken now, on the core thread, because the message is read later on the
            // module thread.
            auto message = std::make_unique<ActiveNotificationChangedMessage>(*shown);
            message->setTransactionId(id);
            return enqueue(std::move(message));
        }
    }
    // When no channel shows a notification, nothing is queued and the caller gets its own id back.
    return id;
}

bool DiagnosticNotificationOutputModuleImpl::checkRequiredInterfaces() {
    return logger() != nullptr && serviceFactory_ != nullptr;
}

bool DiagnosticNotificationOutputModuleImpl::customInitialize() {
    // A new service is made on every initialisation; a null result fails the step before any
    // logger is set.
    service_ = serviceFactory_->createDiagnosticNotificationService();
    if (!service_) {
        return false;
    }
    service_->setLogger(logger());
    // The logger goes in first, since the service's initialize refuses to run without one.
    return service_->initialize();
}

bool DiagnosticNotificationOutputModuleImpl::customReinitialize() { return service_ && service_->reinitialize(); }

bool DiagnosticNotificationOutputModuleImpl::customShutdown() {
    // The service is dropped whatever its shutdown returned, so the next initialise starts from a
    // fresh one.
    const bool result = service_ && service_->shutdown();
    service_.reset();
    return result;
}

bool DiagnosticNotificationOutputModuleImpl::customStart() { return service_ && service_->start(); }

bool DiagnosticNotificationOutputModuleImpl::customStop() { return service_ && service_->stop(); }

bool DiagnosticNotificationOutputModuleImpl::processMessage(tq::Message<MessageTypeOutput>& message) {
    switch (message.getMessageType()) {
        case MessageTypeOutput::NOTIFICATION_DELETED:
            // The cast relies on the type: this module queues NOTIFICATION_DELETED only as a
            // NotificationEvent.
            service_->removeDeletedNotification(static_cast<NotificationEvent&>(message).getNotificationUuid());
            return true;
        case MessageTypeOutput::ACTIVE_NOTIFICATION_CHANGED:
            service_->addActivatedNotification(
                static_cast<ActiveNotificationChangedMessage&>(message).getActiveNotification());
            return true;
        default:
            // Any other type is reported as not handled.
            return false;
    }
}

}  // namespace qev::dino

namespace qev {

std::shared_ptr<DiagnosticNotificationOutputModuleInterface> createDiagnosticNotificationOutputModule() {
    return std::make_shared<dino::DiagnosticNotificationOutputModuleImpl>();
}

}  // namespace qev
