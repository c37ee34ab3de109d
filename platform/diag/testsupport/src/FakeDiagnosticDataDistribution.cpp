/*
 * Installs a DiagnosticDataDistributionBus of its own for its lifetime, so proxies find it, and
 * forwards offers, publishes, answers and failures to it. The bus it replaced is kept and
 * reinstalled on destruction. publishAdaptationHash and answer build the service's data types from
 * plain values before handing them to the bus.
 */
#include <kpx/services/diagnosticdatadistribution/testing/FakeDiagnosticDataDistribution.h>

namespace kpx::services::diagnosticdatadistribution::testing {

FakeDiagnosticDataDistribution::FakeDiagnosticDataDistribution()
    : bus_(std::make_shared<internal::DiagnosticDataDistributionBus>()),
      previous_(internal::DiagnosticDataDistributionBus::install(bus_)) {}

FakeDiagnosticDataDistribution::~FakeDiagnosticDataDistribution() {
    // When fakes are destroyed in reverse order of construction, each reinstalls the bus that
    // stood before it.
    internal::DiagnosticDataDistributionBus::install(previous_);
}

void FakeDiagnosticDataDistribution::publishAdaptationHash(std::uint64_t hash) {
    datatypes::DT_dataValuesHash_struct entry;
    entry.dataKind = datatypes::DT_dataKind::ADAPTATION;
    entry.hashValue = hash;
    // The published value is a list holding this single entry.
    bus_->publish({entry});
}

bool FakeDiagnosticDataDistribution::answer(std::vector<std::uint8_t> data, std::uint32_t diagReturnType) {
    GetDiagnosticDataValuesOutput output;
    output.result.dataValues = std::move(data);
    output.diagReturnType = diagReturnType;
    // The bus returns false when no call is waiting.
    return bus_->answerOldest(std::move(output));
}

}  // namespace kpx::services::diagnosticdatadistribution::testing
