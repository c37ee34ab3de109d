#include <ara/com/runtime.h>

#include <atomic>

namespace ara::com {
namespace {
std::atomic<const Runtime*> g_current{nullptr};
}

Runtime::Runtime(bool flag, std::string applicationName) : flag_(flag), applicationName_(std::move(applicationName)) {
    g_current.store(this);
}

Runtime::~Runtime() {
    const Runtime* self = this;
    g_current.compare_exchange_strong(self, nullptr);
}

const Runtime* Runtime::current() noexcept { return g_current.load(); }

}  // namespace ara::com
