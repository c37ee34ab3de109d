#pragma once

#include <vector>

#include "OEMInterface/CallbackEntry.h"

namespace OEMInterface {

/// Access to the host callback table.
class IOEMDispatcher
{
public:
  virtual ~IOEMDispatcher() = default;

  /// The list of entries of an id, created empty on first use. The reference stays valid until
  /// clearCallbacks; a caller that walks it while others register must use copyCallbacks.
  virtual std::vector<UntypedCallbackEntry>& getCallbacks(CallbackID_t id) = 0;

  /// A copy of the list of an id taken under the table's lock (created empty on first use), so
  /// that a walk over it cannot be broken by registrations on other threads or by its callbacks.
  virtual std::vector<UntypedCallbackEntry> copyCallbacks(CallbackID_t id) = 0;
};

}  // namespace OEMInterface
