#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <Poco/Dynamic/Var.h>
#include <Poco/SharedPtr.h>
#include <Poco/UUID.h>

namespace Zuno {
namespace DBData {

class XObject;

/// The object store of one database: every object by id and by UUID, and the allocator of
/// new ids. It stores deep copies, never the caller's object. Used on the data thread of
/// the service whose engine owns it, as are the objects it hands out.
class XObjectCache
{
public:
  /// The body of every successful client write and deletion.
  static const std::string STATUS_OK_TEXT;

  XObjectCache();
  ~XObjectCache();
  XObjectCache(const XObjectCache&) = delete;
  XObjectCache& operator=(const XObjectCache&) = delete;

  /// The next free id (1 .. INT64_MAX - 1); it counts as used only once an object with it
  /// is inserted. Throws Poco::PoolOverflowException when no id is left.
  std::int64_t getNextId();

  /// False (nothing stored) for an object without id or UUID, or with an id or UUID stored
  /// already.
  bool insertObject(const XObject& object);

  /// Fills out with a copy of the stored object (values only when withValues).
  bool get(std::int64_t id, XObject& out, bool withValues) const;
  bool get(const std::string& uuid, XObject& out, bool withValues) const;
  /// The stored object itself, or null.
  Poco::SharedPtr<XObject> get(std::int64_t id) const;
  Poco::SharedPtr<XObject> get(const Poco::UUID& uuid) const;
  Poco::SharedPtr<XObject> get(const std::string& uuid) const;
  bool exists(std::int64_t id) const;
  bool exists(const Poco::UUID& uuid) const;
  bool exists(const std::string& uuid) const;

  /// Assigns the value (unchecked) to the object's value of that id; indexes are the
  /// engine's business.
  bool updateValue(const std::int64_t& objectId, const std::int64_t& valueId, const Poco::Dynamic::Var& value);
  bool removeValue(const std::int64_t& objectId, const std::int64_t& valueId);

  void removeObject(std::int64_t id);
  void removeObject(const Poco::UUID& uuid);
  void removeObject(const std::string& uuid);
  /// Empties the store; the id allocation goes on where it was.
  void clear();

private:
  std::map<std::int64_t, Poco::SharedPtr<XObject>> m_byId;
  std::map<Poco::UUID, Poco::SharedPtr<XObject>> m_byUuid;
  std::int64_t m_nextId = 1;
};

}  // namespace DBData
}  // namespace Zuno
