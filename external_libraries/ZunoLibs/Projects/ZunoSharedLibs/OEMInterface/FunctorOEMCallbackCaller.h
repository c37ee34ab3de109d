#pragma once

#include "OEMInterface/IOEMDispatcher.h"
#include "OEMInterface/IVisitor.h"

namespace OEMInterface {

/// A caller of host callbacks that reaches the table and shows each entry to its visitor.
class FunctorOEMCallbackCaller : protected IOEMDispatcher, public IVisitor
{
};

}  // namespace OEMInterface
