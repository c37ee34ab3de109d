#pragma once

// The provider framework's entry: one process-wide instance without state, handing out the
// provider factory of a thread model.

#include "TriggerNotificationModule/provider/ProviderFactory.h"

namespace kpx::services::ovq::internal::datatypes {

class Ovq final {
public:
    static Ovq& getInstance() {
        static Ovq instance;
        return instance;
    }

    template <ThreadModel Model>
    ProviderFactory<Model>& getProviderFactory() {
        static ProviderFactory<Model> factory;
        return factory;
    }

private:
    Ovq() = default;
};

}  // namespace kpx::services::ovq::internal::datatypes
