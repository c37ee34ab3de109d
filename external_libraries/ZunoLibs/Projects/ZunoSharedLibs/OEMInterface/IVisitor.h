#pragma once

#include "OEMInterface/CallbackEntry.h"

namespace OEMInterface {

/// Is shown each table entry before a call walks on to its callback.
class IVisitor
{
public:
  virtual ~IVisitor() = default;
  virtual void visitCall(const UntypedCallbackEntry& entry) = 0;
};

}  // namespace OEMInterface
