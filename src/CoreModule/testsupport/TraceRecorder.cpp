/*
 * Keeps a trace's lines in a tq::testing::Recorder, and under mutex_ two maps that learn fills:
 * notification uuid to "0x" label, and notification id to its latest uuid. notificationLabel,
 * withLabels and uuidOf only read these maps, while waitForLine and waitForCount block on the
 * Recorder until the lines satisfy them or the deadline passes.
 */
#include "CoreModule/testsupport/TraceRecorder.h"

#include "CoreModule/Notification.h"
#include "CoreModule/testsupport/TraceText.h"

#include <algorithm>

namespace qev::testing {

void TraceRecorder::mark(const std::string& line) { lines_.add(line); }

std::vector<std::string> TraceRecorder::lines() const { return lines_.items(); }

void TraceRecorder::clear() { lines_.clear(); }

bool TraceRecorder::waitForLine(const std::string& line, std::chrono::milliseconds deadline) const {
    return lines_.waitFor(line, deadline);
}

bool TraceRecorder::waitForCount(const std::function<bool(const std::string&)>& predicate, std::size_t count,
                                 std::chrono::milliseconds deadline) const {
    return lines_.waitUntil(
        [&](const std::vector<std::string>& lines) {
            // Counts the matching lines on each check; the wait succeeds once at least `count`
            // match, so a count of 0 is met at once.
            return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), predicate)) >= count;
        },
        deadline);
}

std::string TraceRecorder::uuidOf(unsigned int notificationId) const {
    qev::MutexLock lock(mutex_);
    const auto found = uuids_.find(notificationId);
    // An id that was never learned gives an empty string.
    return found == uuids_.end() ? std::string() : found->second;
}

std::string TraceRecorder::withLabels(std::string text) const {
    qev::MutexLock lock(mutex_);
    for (const auto& [uuid, label] : labels_) {
        // The search resumes just past the inserted label, so a label that itself contains the
        // uuid is not rewritten again; uuids are replaced one after another in the map's key
        // order.
        for (auto at = text.find(uuid); at != std::string::npos; at = text.find(uuid, at + label.size())) {
            text.replace(at, uuid.size(), label);
        }
    }
    return text;
}

std::string TraceRecorder::notificationLabel(const std::string& uuid) const {
    qev::MutexLock lock(mutex_);
    const auto found = labels_.find(uuid);
    return found == labels_.end() ? uuid : found->second;
}

void TraceRecorder::learn(const Notification& notification) {
    qev::MutexLock lock(mutex_);
    // Learning the same uuid again overwrites its label with the same text. A new uuid for an id
    // that was already seen replaces that id's entry in uuids_, while the older uuid keeps its
    // label.
    labels_[notification.getUuid()] = trace::label(notification.getId());
    uuids_[notification.getId()] = notification.getUuid();
}

}  // namespace qev::testing
