#include "ConnectionSink.h"

#include <iterator>
#include <utility>

namespace ara::com::simulation {

bool ConnectionSink::send(std::string line) {
    bool queued = false;
    {
        qev::MutexLock lock(mutex_);
        if (closed_ || overflowed_) {
            return false;
        }
        if (lines_.size() >= MAX_QUEUED) {
            overflowed_ = true;
            lines_.clear();
        } else {
            lines_.push_back(std::move(line));
            queued = true;
        }
    }
    // Either way the channel has work: write the line, or drop the connection.
    wake_->outputQueued();
    return queued;
}

std::vector<std::string> ConnectionSink::take() {
    qev::MutexLock lock(mutex_);
    std::vector<std::string> taken(std::make_move_iterator(lines_.begin()), std::make_move_iterator(lines_.end()));
    lines_.clear();
    return taken;
}

bool ConnectionSink::refused() const {
    qev::MutexLock lock(mutex_);
    return overflowed_;
}

void ConnectionSink::close() {
    qev::MutexLock lock(mutex_);
    closed_ = true;
    lines_.clear();
}

}  // namespace ara::com::simulation
