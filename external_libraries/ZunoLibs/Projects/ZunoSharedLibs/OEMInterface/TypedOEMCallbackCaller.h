#pragma once

#include <cstdint>

#include "OEMInterface/IOEMDispatcher.h"
#include "OEMInterface/IVisitor.h"

namespace OEMInterface {

/// A caller of host callbacks that knows the host request type of its calls.
class TypedOEMCallbackCallerBase : protected IOEMDispatcher, public IVisitor
{
};

template <typename Result, typename Arg>
class TypedOEMCallbackCaller : public TypedOEMCallbackCallerBase
{
public:
  /// The host request type a call through this caller uses; all bits set for none.
  std::uint32_t requestType = 0xFFFFFFFFu;
};

}  // namespace OEMInterface
