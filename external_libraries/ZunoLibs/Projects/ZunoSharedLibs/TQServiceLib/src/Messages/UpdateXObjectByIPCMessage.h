#pragma once

#include "Messages/TQBodyMessageBase.h"

namespace Zuno {
namespace TQService {

/// Writes a JSON body's values into the element its "id" names and, when a value changed, tells
/// the element's subscriptions. What they are told was written is the body without its "id",
/// which names the element and is no value of it: a subscription whose "$fields" name none of
/// the values written is not concerned, as for a client's POST to the element. True also when
/// nothing changed.
///
/// Threads: as TQDataWaitMessageBase.
class UpdateXObjectByIPCMessage : public TQBodyMessageBase
{
public:
  using TQBodyMessageBase::TQBodyMessageBase;

  bool processDataWithReturn() override;

protected:
  ~UpdateXObjectByIPCMessage() override;
};

}  // namespace TQService
}  // namespace Zuno
