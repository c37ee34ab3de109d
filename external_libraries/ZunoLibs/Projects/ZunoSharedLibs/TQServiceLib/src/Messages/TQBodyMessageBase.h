#pragma once

#include <string>

#include <Poco/JSON/Object.h>
#include <Poco/SharedPtr.h>

#include "Messages/TQDataWaitMessageBase.h"

namespace Zuno {
namespace TQService {

/// An object-API call that carries a JSON body (create, update); the body is shared with the
/// caller, who must not change it while the call runs.
///
/// Threads: as TQDataWaitMessageBase.
class TQBodyMessageBase : public TQDataWaitMessageBase<bool>
{
public:
  static constexpr bool INITIAL = false;

  TQBodyMessageBase(TQServiceJSONDataCache& cache, const std::string& service, const std::string& resource,
                    const Poco::SharedPtr<Poco::JSON::Object>& body,
                    Poco::SharedPtr<Poco::SynchronizedObject> waitObject)
    : TQDataWaitMessageBase(std::move(waitObject), INITIAL, cache, service, resource), m_body(body)
  {}

protected:
  ~TQBodyMessageBase() override = default;

  const Poco::SharedPtr<Poco::JSON::Object> m_body;
};

}  // namespace TQService
}  // namespace Zuno
