#pragma once

#include <string>
#include <vector>

#include <Poco/JSON/Object.h>
#include <Poco/SharedPtr.h>

#include "Messages/TQDataWaitMessageBase.h"

namespace Zuno {
namespace TQService {

/// Writes JSON bodies' values each into the element its "id" names, every body before any change
/// is told, and then tells the subscriptions of each element whose values changed. What they are
/// told was written is the body without its "id", which names the element and is no value of
/// it: a subscription whose "$fields" name none of the values written is not concerned, as for a
/// client's POST to the element. True when every element was updated or left unchanged; a body
/// that fails (no such element, an "id" that is no UUID) fails alone. The bodies are shared with
/// the caller, who must not change them while the call runs.
///
/// Threads: as TQDataWaitMessageBase.
class UpdateXObjectByIPCMessage : public TQDataWaitMessageBase<bool>
{
public:
  using Body = Poco::SharedPtr<Poco::JSON::Object>;
  static constexpr bool INITIAL = false;

  UpdateXObjectByIPCMessage(TQServiceJSONDataCache& cache, const std::string& service, const std::string& resource,
                            const std::vector<Body>& bodies, Poco::SharedPtr<Poco::SynchronizedObject> waitObject);

  bool processDataWithReturn() override;

protected:
  ~UpdateXObjectByIPCMessage() override;

private:
  /// Writes the body into its element; the element's UUID into uuid when a value changed.
  bool write(const Body& body, std::string& uuid);

  const std::vector<Body> m_bodies;
};

}  // namespace TQService
}  // namespace Zuno
