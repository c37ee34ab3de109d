#pragma once

#include "Messages/TQBodyMessageBase.h"

namespace Zuno {
namespace TQService {

/// Writes a JSON body's values into the element its "id" names and, when a value changed, tells
/// the element's subscriptions. True also when nothing changed.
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
