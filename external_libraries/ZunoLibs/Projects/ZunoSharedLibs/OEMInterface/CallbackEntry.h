#pragma once

#include "OEMInterface/CallbackEntryBase.h"

namespace OEMInterface {

/// A table entry with its callback of function-pointer type Fn. The table stores the callback
/// untyped (Fn = const void*); a call makes a typed copy with typedCopy before it calls.
template <typename Fn>
class CallbackEntry : public CallbackEntryBase
{
public:
  CallbackEntry() = default;
  CallbackEntry(CallbackID_t id, const void* ctx, IRequestCallContext* rcc, Fn fn)
    : CallbackEntryBase(id, ctx, rcc), callback(fn)
  {
  }

  /// The same entry with its callback converted to the function-pointer type To. The table's
  /// const void* only hides the type: the const is dropped first, since a cast to a function
  /// pointer cannot keep it (clang refuses the cast otherwise).
  template <typename To>
  CallbackEntry<To> typedCopy() const
  {
    return CallbackEntry<To>(callbackId, context, requestCallContext,
                             reinterpret_cast<To>(const_cast<void*>(static_cast<const void*>(callback))));
  }

  Fn callback{};
};

using UntypedCallbackEntry = CallbackEntry<const void*>;

}  // namespace OEMInterface
