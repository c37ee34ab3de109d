/*
 * Builds host table entries whose request call context is never null: a null one is replaced by
 * the shared null context, whose request id is NO_REQUEST_ID.
 */
#include "OEMInterface/CallbackEntryBase.h"

namespace OEMInterface {

CallbackEntryBase::CallbackEntryBase()
  : callbackId(CALLBACK_ID_NONE), context(nullptr), requestCallContext(&NullRequestCallContext_t::instance())
{
}

CallbackEntryBase::CallbackEntryBase(CallbackID_t id, const void* ctx, IRequestCallContext* rcc)
  : callbackId(id), context(ctx), requestCallContext(rcc != nullptr ? rcc : &NullRequestCallContext_t::instance())
{
}

CallbackEntryBase::~CallbackEntryBase() = default;

RequestId_t CallbackEntryBase::getRequestId() const
{
  // Dereferenced without a check; both constructors have already put the null context in place of
  // a null pointer.
  return requestCallContext->getRequestId();
}

RequestId_t NullRequestCallContext_t::getRequestId() const
{
  return NO_REQUEST_ID;
}

NullRequestCallContext_t& NullRequestCallContext_t::instance()
{
  // Never destroyed: entries of dispatchers that die during static destruction still point here.
  static NullRequestCallContext_t* const context = new NullRequestCallContext_t();
  return *context;
}

}  // namespace OEMInterface
