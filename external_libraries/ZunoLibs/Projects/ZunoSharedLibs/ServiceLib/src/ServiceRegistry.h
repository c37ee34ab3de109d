#pragma once
// The client side of the local service registry (HTTP on ServiceRegistryConnection::ADDRESS and
// PORT): registration with PUT, removal with DELETE, listing with GET. The two HEAD probes are
// the registry monitor's (SRServiceMonitor).
//
// Threads: every operation runs on the caller's thread and blocks for its HTTP exchange. Nothing
// is shared between calls; a session handed to a free function is used by one thread at a time.

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

namespace Poco {
namespace Net {
class HTTPClientSession;
class HTTPResponse;
}  // namespace Net
}  // namespace Poco

namespace Zuno {

class MicroServiceInfo;

/// The most the client reads of one registry answer body; a list beyond it cannot be read.
constexpr std::size_t REGISTRY_ANSWER_LIMIT = 1024 * 1024;

/// How a removal ended: the registry removed the entry (200), no longer has it (404 or 410),
/// or the removal failed (another status, no answer, a record without "id").
enum class RegistryRemoval
{
  Removed,
  EntryGone,
  Failed,
};

/// "/" and the segment percent-encoded, so that a service name or id cannot change the path.
std::string registryPath(const std::string& segment);

/// PUT "/<name>" (chunked) with the record's JSON at depth 0 on one line. True for 201 with a
/// "Location" whose first path segment is a UUID, which then becomes the record's "id".
bool registerServicePriv(Poco::Net::HTTPClientSession& session, MicroServiceInfo& record);
/// DELETE "/<id>" with Content-Length 0; true for 200 only.
bool unregisterServicePriv(Poco::Net::HTTPClientSession& session, const MicroServiceInfo& record);
/// The removal of unregisterServicePriv with its outcome.
RegistryRemoval removeServiceEntry(Poco::Net::HTTPClientSession& session, const MicroServiceInfo& record);
/// Appends the records of a list answer ({"data": [records]}); an invalid record is skipped.
/// False, with an error line, for a body that is no readable list (not a JSON object, no
/// "data" array, an entry that is no object, more than REGISTRY_ANSWER_LIMIT bytes); records
/// appended before the fault stay. Valid JSON that is no object raises Poco::BadCastException.
bool extractMicroServiceInfosFromResponse(std::vector<MicroServiceInfo>& records, std::istream& body);
/// The status line and each header field of the answer as trace lines.
void logResponse(const Poco::Net::HTTPResponse& answer);

namespace Service {

/// Registry operations that each open their own keep-alive session to the registry (one for a
/// whole batch) and report success as bool. No state.
class ServiceRegistryAbstraction
{
public:
  ServiceRegistryAbstraction() = delete;

  static bool registerService(MicroServiceInfo& record);
  /// All or nothing: at the first failure the entries this call registered are removed again
  /// (their records keep the ids they were given) and the later records are not sent. True
  /// for an empty list.
  static bool registerServices(std::vector<MicroServiceInfo>& records);
  static bool unregisterService(const MicroServiceInfo& record);
  static RegistryRemoval removeService(const MicroServiceInfo& record);
  /// Stops at the first failure; true for an empty list.
  static bool unregisterServices(const std::vector<MicroServiceInfo>& records);
  /// Appends the registry's entries (all of them, or those of the name); false when the list
  /// could not be had or read.
  static bool readServiceList(std::vector<MicroServiceInfo>& records, const std::string& name);
  static bool getServiceList(std::vector<MicroServiceInfo>& records);
  /// True when the list of the name was read and held at least one entry; records the list
  /// held before are not counted.
  static bool findRegisteredService(const std::string& name, std::vector<MicroServiceInfo>& records);
};

}  // namespace Service
}  // namespace Zuno
