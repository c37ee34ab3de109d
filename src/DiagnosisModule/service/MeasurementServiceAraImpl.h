#pragma once

#include "DiagnosisModule/service/MeasurementRecordLayout.h"
#include "DiagnosisModule/service/OfferedService.h"

#include <kpx/services/diag/DataIdentifierSkeletons.h>

#include <ThreadSafety/Mutex.h>

#include <algorithm>
#include <string>

namespace qev::diag {

/// A data identifier on the platform: S its measurement service, K its skeleton. `Read` answers
/// the number of records of the set copy (its lowest 8 bits) and the records of at most 100 of
/// them; a component that is not coded answers no records. The copy and the coded flag survive
/// every life-cycle step but the reinitialisation.
template <class S, class K>
class MeasurementServiceAraImpl : public OfferedService<S, K> {
public:
    using Output = kpx::services::diag::DataIdentifierReadOutput;

    ara::core::Future<void> Cancel(const ara::diag::MetaInfoType&) override { return this->succeeded(); }

    ara::core::Future<Output> Read(const ara::diag::MetaInfoType&) override {
        Output output;
        if (!this->coded_) {
            return this->ready(std::move(output));
        }
        qev::MutexLock lock(this->mutex_);
        const auto& records = this->copy_.getRecords();
        output.count[0] = static_cast<std::uint8_t>(records.size());
        if (!records.empty()) {
            const std::size_t size = layout::recordSize(records.front());
            output.records.reserve(std::min(records.size() * size, layout::MAX_RECORDS * size + 1));
        }
        const std::size_t sent = std::min(records.size(), layout::MAX_RECORDS);
        for (std::size_t index = 0; index < sent; ++index) {
            layout::appendRecord(output.records, records[index]);
        }
        if (records.size() > layout::MAX_RECORDS) {
            TQ_LOG_ERROR(*this) << slicedText_;
        }
        return this->ready(std::move(output));
    }

protected:
    MeasurementServiceAraImpl(std::string instance, ara::diag::MethodCallProcessingMode mode, const char* slicedText)
        : OfferedService<S, K>(std::move(instance), mode), slicedText_(slicedText) {}

    void resetOnReinitialize() override {
        this->setCodingAssembly(true);
        qev::MutexLock lock(this->mutex_);
        this->copy_.clear();
    }

private:
    const char* slicedText_;
};

}  // namespace qev::diag
