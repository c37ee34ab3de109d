#pragma once

#include <Poco/SharedPtr.h>
#include <Poco/SynchronizedObject.h>

#include "Message/DataMessageBase.h"

namespace Zuno {
namespace Util {

/// A data message whose sender waits until it has run or been discarded: destroyData signals
/// the sender's synchronized object (if any). Derived messages supply processData.
class DataWaitMessageBase : public DataMessageBase
{
public:
  explicit DataWaitMessageBase(Poco::SharedPtr<Poco::SynchronizedObject> sync) : m_sync(std::move(sync)) {}

  void processData() override {}
  void destroyData() override;

protected:
  ~DataWaitMessageBase() override = default;

private:
  Poco::SharedPtr<Poco::SynchronizedObject> m_sync;
};

}  // namespace Util
}  // namespace Zuno
