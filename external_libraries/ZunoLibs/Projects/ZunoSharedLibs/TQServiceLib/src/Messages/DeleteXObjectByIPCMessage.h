#pragma once

#include <string>

#include "Messages/TQDataWaitMessageBase.h"

namespace Zuno {
namespace TQService {

/// Deletes the element with the UUID (found by its UUID alone; service and resource name it to
/// the subscriptions and the log) and tells the element's subscriptions, with an object that
/// holds only its "id".
///
/// Threads: as TQDataWaitMessageBase.
class DeleteXObjectByIPCMessage : public TQDataWaitMessageBase<bool>
{
public:
  static constexpr bool INITIAL = false;

  DeleteXObjectByIPCMessage(TQServiceJSONDataCache& cache, const std::string& service, const std::string& resource,
                            const std::string& uuid, Poco::SharedPtr<Poco::SynchronizedObject> waitObject);

  bool processDataWithReturn() override;

protected:
  ~DeleteXObjectByIPCMessage() override;

private:
  const std::string m_uuid;
};

}  // namespace TQService
}  // namespace Zuno
