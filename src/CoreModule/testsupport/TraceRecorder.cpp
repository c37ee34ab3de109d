#include "CoreModule/testsupport/TraceRecorder.h"

#include "CoreModule/Notification.h"
#include "CoreModule/testsupport/TraceText.h"

#include <algorithm>

namespace qev::testing {

void TraceRecorder::mark(const std::string& line) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(line);
    }
    recorded_.notify_all();
}

std::vector<std::string> TraceRecorder::lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

void TraceRecorder::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
}

bool TraceRecorder::waitForLine(const std::string& line, std::chrono::milliseconds deadline) const {
    return waitForCount([&](const std::string& recorded) { return recorded == line; }, 1, deadline);
}

bool TraceRecorder::waitForCount(const std::function<bool(const std::string&)>& predicate, std::size_t count,
                                 std::chrono::milliseconds deadline) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return recorded_.wait_for(lock, deadline, [&] {
        return static_cast<std::size_t>(std::count_if(lines_.begin(), lines_.end(), predicate)) >= count;
    });
}

std::string TraceRecorder::uuidOf(unsigned int notificationId) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = uuids_.find(notificationId);
    return found == uuids_.end() ? std::string() : found->second;
}

std::string TraceRecorder::withLabels(std::string text) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [uuid, label] : labels_) {
        for (auto at = text.find(uuid); at != std::string::npos; at = text.find(uuid, at + label.size())) {
            text.replace(at, uuid.size(), label);
        }
    }
    return text;
}

std::string TraceRecorder::notificationLabel(const std::string& uuid) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = labels_.find(uuid);
    return found == labels_.end() ? uuid : found->second;
}

void TraceRecorder::learn(const Notification& notification) {
    std::lock_guard<std::mutex> lock(mutex_);
    labels_[notification.getUuid()] = trace::label(notification.getId());
    uuids_[notification.getId()] = notification.getUuid();
}

}  // namespace qev::testing
