#pragma once

#include "ConditionCheckerModule/testsupport/CallTrace.h"
#include "TriggerNotificationModule/HexText.h"
#include "TriggerNotificationModule/OVQInput.h"
#include "TriggerNotificationModule/ProviderDelegate.h"
#include "TriggerNotificationModule/provider/TriggerNotificationProvider.h"
#include "TriggerNotificationModule/provider/detail/ReadyFuture.h"

#include <tq/testing/ManualTimerManager.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace qev::testing {

/// The trigger module as the provider delegate sees it, on a manual clock. It answers the
/// notification check from the trigger keys a test gives it and the parameter checks from the
/// provider's Parameters cache; it records every request and timer start in its trace, as
/// "create 0xa642" (with " references=2" when references come along), "delete Tavik|1 tx=3",
/// "update <uuid>", "parameterCheck 10000 <uuid>;<uuid>;" and "deletionTimeout 10000 tx=3
/// 0xa642". Its timers run on a ManualTimerManager; when one expires it calls the delegate as the
/// module thread would: a deletion time-out settles the request as timed out, a parameter check
/// deletes the unreferenced parameters. The core's answer to a deletion is the test's own call of
/// processResponseDeleteRequest with the transaction id from the trace.
///
/// Threads: the delegate calls it from any thread; timers fire on the thread that advances the
/// clock. Trigger keys are added before the first request.
class FakeOVQInput final : public OVQInput {
public:
    using Provider = kpx::services::ovq::triggernotification::provider::TriggerNotificationProvider;

    FakeOVQInput(ProviderDelegate& delegate, Provider& provider, std::shared_ptr<tq::testing::ManualTimerManager> timers)
        : delegate_(delegate), provider_(provider), timers_(std::move(timers)) {}

    void addTriggerKey(const std::string& source, std::uint32_t code, std::uint32_t notificationId) {
        keys_[source + "|" + std::to_string(code)] = notificationId;
    }

    CallTrace& trace() { return trace_; }
    tq::testing::ManualTimerManager& timers() { return *timers_; }

    tq::TransactionId enqueCreateNotification(std::uint32_t notificationId) override {
        trace_.add("create 0x" + hexText(notificationId));
        return nextId();
    }
    tq::TransactionId enqueCreateNotification(std::uint32_t notificationId,
                                              const std::vector<ParameterReference>& references) override {
        trace_.add("create 0x" + hexText(notificationId) + " references=" + std::to_string(references.size()));
        return nextId();
    }
    tq::TransactionId enqueDeleteNotification(const std::string& source, std::uint32_t internalId) override {
        const auto id = nextId();
        trace_.add("delete " + source + "|" + std::to_string(internalId) + " tx=" + std::to_string(id.getValue()));
        return id;
    }
    tq::TransactionId enqueUpdateParameter(const ParameterReference& reference) override {
        trace_.add("update " + kpx::services::ovq::internal::datatypes::ToString(reference.key));
        return nextId();
    }
    ara::core::Future<std::uint32_t> checkNotificationValidity(const std::string& source,
                                                               std::uint32_t internalId) override {
        const auto found = keys_.find(source + "|" + std::to_string(internalId));
        return ready(found == keys_.end() ? 0xFFFFFFFFU : found->second);
    }
    ara::core::Future<bool> checkParametersValidity(const std::vector<ParameterReference>& references) override {
        return ready(std::all_of(references.begin(), references.end(),
                                 [this](const ParameterReference& reference) { return isParameter(reference); }));
    }
    ara::core::Future<bool> checkParameterValidity(const ParameterReference& reference) override {
        return ready(isParameter(reference));
    }
    void startCheckParameterReferenceTimer(std::uint32_t durationMs, const std::vector<tq::Uuid>& parameterIds) override {
        std::string line = "parameterCheck " + std::to_string(durationMs) + " ";
        for (const auto& id : parameterIds) {
            line += tq::convertToString(id) + ";";
        }
        trace_.add(std::move(line));
        timers_->startTimer(
            [this, parameterIds] {
                delegate_.processDeleteParameter(provider_.getNotifications(), provider_.getParameters(), parameterIds);
            },
            std::chrono::milliseconds(durationMs));
    }
    void startNotificationDeletionTimeoutTimer(std::uint32_t durationMs, tq::TransactionId requestTxnId,
                                               std::uint32_t notificationId) override {
        trace_.add("deletionTimeout " + std::to_string(durationMs) + " tx=" + std::to_string(requestTxnId.getValue()) + " 0x" +
                   hexText(notificationId));
        timers_->startTimer([this, requestTxnId] { delegate_.processResponseDeleteRequest(requestTxnId, true); },
                            std::chrono::milliseconds(durationMs));
    }

private:
    template <class T>
    static ara::core::Future<T> ready(T value) {
        return kpx::services::ovq::triggernotification::provider::detail::readyFuture(std::move(value));
    }
    bool isParameter(const ParameterReference& reference) const {
        return reference.resourceId == 1 && provider_.getParameters().getByKey(reference.key).code == 0;
    }
    tq::TransactionId nextId() { return tq::TransactionId(++lastId_); }

    ProviderDelegate& delegate_;
    Provider& provider_;
    std::shared_ptr<tq::testing::ManualTimerManager> timers_;
    std::map<std::string, std::uint32_t> keys_;
    CallTrace trace_;
    std::atomic<std::uint32_t> lastId_{0};
};

}  // namespace qev::testing
