#pragma once

#include "OEMInterface/OEMTypes.h"

namespace OEMInterface {

/// One entry of the host callback table without its callback. Copied member by member; the
/// request call context is shared, never owned.
class CallbackEntryBase
{
public:
  /// The request a call through an entry belongs to.
  class IRequestCallContext
  {
  public:
    virtual ~IRequestCallContext() = default;
    virtual RequestId_t getRequestId() const = 0;
  };

  CallbackEntryBase();
  CallbackEntryBase(CallbackID_t id, const void* context, IRequestCallContext* requestCallContext);
  CallbackEntryBase(const CallbackEntryBase&) = default;
  CallbackEntryBase& operator=(const CallbackEntryBase&) = default;
  virtual ~CallbackEntryBase();

  /// The request id of the entry's request call context (NO_REQUEST_ID for none).
  RequestId_t getRequestId() const;

  CallbackID_t callbackId;
  const void* context;
  /// Mutable so that a request's visitor can mark an entry shown to it as const.
  mutable IRequestCallContext* requestCallContext;
};

/// The context of every entry that belongs to no request: its request id is NO_REQUEST_ID.
class NullRequestCallContext_t : public CallbackEntryBase::IRequestCallContext
{
public:
  RequestId_t getRequestId() const override;

  /// The one process-wide instance; it outlives every dispatcher.
  static NullRequestCallContext_t& instance();
};

}  // namespace OEMInterface
