#pragma once

#include "ConditionCheckerModule/clients/ContentChange.h"
#include "ConditionCheckerModule/clients/ServiceFieldCallback.h"

#include <ThreadSafety/Mutex.h>

#include <memory>
#include <utility>
#include <vector>

namespace qev::clients {

/// What a vehicle-service client keeps of one consumed field: the records of the last accepted
/// content, the field's data mutex and its consumer callback.
///
/// Threads: `update` runs on the platform's event thread (with the client's proxy mutex held),
/// `current` and `reset` on any thread; each takes the data mutex, which guards the stored
/// records only. The consumer is called with the data mutex held (from `update` and `trigger`)
/// or with no lock (`deliverAtOnce`). The callback itself is exchanged without a lock:
/// consumers register before the client starts.
template <class Record>
class FieldStore final {
public:
    using Records = std::vector<Record>;

    /// A new copy of the stored records, or null while nothing is stored.
    std::shared_ptr<Records> current();
    /// Stores `next` and hands a copy to the consumer when it changes the stored content;
    /// returns whether it did. A consumer that throws leaves nothing stored, so that the next
    /// content is delivered again; the exception passes on.
    bool update(const Records& next);
    /// Drops the stored records; the consumer is not told, and the next content counts as changed.
    void reset();

    /// The steps of `update`, each on its own under the data mutex.
    bool isChanged(const Records& next) const QEV_EXCLUDES(mutex_);
    void apply(const Records& next) QEV_EXCLUDES(mutex_);
    void trigger() QEV_EXCLUDES(mutex_);

    void setCallback(ServiceFieldCallback<Record> callback) { callback_ = std::move(callback); }
    bool hasCallback() const { return static_cast<bool>(callback_); }
    /// Calls the consumer with `content` and no lock held, as a registration does; a consumer
    /// that throws leaves nothing stored (see `update`).
    void deliverAtOnce(std::shared_ptr<Records> content);

private:
    bool isChangedLocked(const Records& next) const QEV_REQUIRES(mutex_) {
        return contentChanged(stored_.get(), next);
    }
    void applyLocked(const Records& next) QEV_REQUIRES(mutex_);
    /// Calls the consumer under the data mutex, so that contents reach it in the order they were
    /// stored: it only posts the copy to the condition checker's queue, whose thread takes this
    /// mutex only for `current`, which waits for nothing.
    QEV_CALLS_OUT_UNDER_LOCK void triggerLocked() QEV_REQUIRES(mutex_);

    mutable qev::Mutex mutex_;
    std::shared_ptr<Records> stored_ QEV_GUARDED_BY(mutex_);
    ServiceFieldCallback<Record> callback_;
};

}  // namespace qev::clients

#include "ConditionCheckerModule/clients/impl/FieldStore.inl"
