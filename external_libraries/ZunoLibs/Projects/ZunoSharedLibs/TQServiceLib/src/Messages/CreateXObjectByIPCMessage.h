#pragma once

#include "Messages/TQBodyMessageBase.h"

namespace Zuno {
namespace TQService {

/// Creates an element of the resource from a JSON body (its "id", if any, becomes the UUID), writes
/// the body's values into it and tells the subscriptions of the resource collection. A creation
/// whose values fail is taken back; one whose body changes no value counts as created.
///
/// Threads: as TQDataWaitMessageBase.
class CreateXObjectByIPCMessage : public TQBodyMessageBase
{
public:
  using TQBodyMessageBase::TQBodyMessageBase;

  bool processDataWithReturn() override;

protected:
  ~CreateXObjectByIPCMessage() override;
};

}  // namespace TQService
}  // namespace Zuno
