#pragma once

#include "ConditionCheckerModule/RecordPrint.h"
#include "ConditionCheckerModule/ServiceResourceReceivedMessage.h"

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace qev {

/// New content of one resource: the whole field as its client handed it over, records of type
/// T (the record type of the resource). The vector is shared, never copied, on its way to the
/// checker, and nobody changes it after the hand-over. The pointer may be null.
///
/// Threads: built on a client's thread, then owned by the queue and read on the module thread.
template <typename T>
class ServiceResourceReceivedDataMessage final : public ServiceResourceReceivedMessage {
public:
    ServiceResourceReceivedDataMessage(ConditionCheckerServiceResource resource, std::shared_ptr<std::vector<T>> data)
        : ServiceResourceReceivedMessage(resource), data_(std::move(data)) {}

    /// The message keeps its own share while it lives.
    const std::shared_ptr<std::vector<T>>& getData() const noexcept { return data_; }

    /// "Message(type=SERVICE_DATA_RECEIVED_EVENT id=42 resource=CLAMPCONTROL_CLAMPS
    /// data={ 0: (type=1 isSwitchedOn=1) 1: (type=2 isSwitchedOn=?) })"; a null vector prints
    /// as an empty one.
    void print(tq::log::LogStream& stream) const override {
        printHead(stream);
        stream << " resource=" << getResourceId() << " data={ ";
        if (data_) {
            std::size_t index = 0;
            for (const T& record : *data_) {
                stream << index++ << ":";
                printRecord(stream, record);
                stream << " ";
            }
        }
        stream << "})";
    }

private:
    std::shared_ptr<std::vector<T>> data_;
};

}  // namespace qev
