#pragma once

#include <cstdint>
#include <string>

#include "Messages/TQDataWaitMessageBase.h"

namespace Zuno {
namespace TQService {

/// The database id of the element with the UUID, when element names the resource's element
/// type; -1 otherwise.
///
/// Threads: as TQDataWaitMessageBase.
class GetDBIdByUuidMessage : public TQDataWaitMessageBase<std::int64_t>
{
public:
  static constexpr std::int64_t INITIAL = -1;

  GetDBIdByUuidMessage(TQServiceJSONDataCache& cache, const std::string& service, const std::string& resource,
                       const std::string& element, const std::string& uuid,
                       Poco::SharedPtr<Poco::SynchronizedObject> waitObject);

  std::int64_t processDataWithReturn() override;

protected:
  ~GetDBIdByUuidMessage() override;

private:
  const std::string m_element;
  const std::string m_uuid;
};

}  // namespace TQService
}  // namespace Zuno
