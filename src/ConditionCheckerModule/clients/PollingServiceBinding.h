#pragma once

#include "ConditionCheckerModule/clients/ServiceBinding.h"

namespace qev::clients {

/// The binding layer of a client that reads its field with the field's Get method instead of
/// subscribing it. It has the life cycle, the search, the proxy and the availability time-outs
/// of every client, but it polls nothing yet: no Get is sent, so no content reaches the
/// consumer and no request error is reported.
template <class Derived, class Rows>
class PollingServiceBinding : public ServiceBinding<Derived, Rows> {
private:
    friend class ServiceBinding<Derived, Rows>;

    // No polling yet: a found proxy starts nothing and stop has nothing to end.
    void connectFields() {}
    void disconnectFields() {}
};

}  // namespace qev::clients
