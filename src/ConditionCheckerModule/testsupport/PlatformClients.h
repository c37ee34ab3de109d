#pragma once

// The vehicle-service clients bound to the platform live as long as the process (see
// ConditionCheckerServiceFactoryAraImpl): every module a test makes with that factory gets the
// same ones. A test that gave them to a module hands them back as an engine starting anew finds
// them, so that the next test's module can initialise them.

#include <tq/Service.h>

#include <memory>
#include <vector>

namespace qev::testing {

/// The process-wide clients, in service order, as the factory hands them out.
std::vector<std::shared_ptr<tq::Service>> platformClients();
/// Stops, clears and shuts down every process-wide client (each step only where its state
/// allows it), so that it holds nothing of the test.
void resetPlatformClients();

}  // namespace qev::testing
