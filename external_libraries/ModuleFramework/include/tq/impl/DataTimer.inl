#pragma once

// Template bodies of tq::DataTimer; included at the end of DataTimer.h.

namespace tq {

template <typename T>
void DataTimer<T>::setData(T data) {
    qev::MutexLock lock(this->mutex());
    data_ = std::move(data);
}

template <typename T>
void DataTimer<T>::setTimerCallback(Callback callback) {
    qev::MutexLock lock(this->mutex());
    callback_ = std::move(callback);
}

template <typename T>
void DataTimer<T>::fireCallback() {
    Callback callback;
    T data;
    unsigned int id;
    {
        qev::MutexLock lock(this->mutex());
        id = this->expireLocked();
        data = data_;
        callback = callback_;  // a copy: the callback may destroy this timer
    }
    callback(id, std::move(data));
}

}  // namespace tq
