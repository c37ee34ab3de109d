#pragma once

#include "ConditionCheckerModule/clients/FieldStore.h"

namespace qev::clients {

template <class Record>
std::shared_ptr<typename FieldStore<Record>::Records> FieldStore<Record>::current() {
    qev::MutexLock lock(mutex_);
    return stored_ ? std::make_shared<Records>(*stored_) : nullptr;
}

template <class Record>
bool FieldStore<Record>::update(const Records& next) {
    qev::MutexLock lock(mutex_);
    if (!isChangedLocked(next)) {
        return false;
    }
    applyLocked(next);
    try {
        triggerLocked();
    } catch (...) {
        stored_.reset();
        throw;
    }
    return true;
}

template <class Record>
void FieldStore<Record>::reset() {
    qev::MutexLock lock(mutex_);
    stored_.reset();
}

template <class Record>
bool FieldStore<Record>::isChanged(const Records& next) const {
    qev::MutexLock lock(mutex_);
    return isChangedLocked(next);
}

template <class Record>
void FieldStore<Record>::apply(const Records& next) {
    qev::MutexLock lock(mutex_);
    applyLocked(next);
}

template <class Record>
void FieldStore<Record>::trigger() {
    qev::MutexLock lock(mutex_);
    triggerLocked();
}

template <class Record>
void FieldStore<Record>::applyLocked(const Records& next) {
    if (!stored_) {
        stored_ = std::make_shared<Records>();
    }
    // The stored vector keeps its capacity from one content to the next.
    stored_->assign(next.begin(), next.end());
}

template <class Record>
void FieldStore<Record>::triggerLocked() {
    if (callback_) {
        callback_(std::make_shared<Records>(*stored_));
    }
}

template <class Record>
void FieldStore<Record>::deliverAtOnce(std::shared_ptr<Records> content) {
    try {
        callback_(std::move(content));
    } catch (...) {
        reset();
        throw;
    }
}

}  // namespace qev::clients
