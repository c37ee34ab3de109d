#pragma once

#include <map>
#include <string>
#include <vector>

#include <Poco/SharedPtr.h>
#include <Poco/URI.h>
#include <Poco/UUID.h>

namespace Poco {
namespace JSON {
class Object;
}
}  // namespace Poco

namespace Zuno {
namespace Data {

class AttributeBase;
class AttributeValueBase;

static_assert(sizeof(long) == 8, "object ids are signed 64-bit");

/// The root of every data object of the web interface: a signed 64-bit object id (-1: none)
/// and the object interface that GenericObject implements over an attribute container.
///
/// The id registry is process-wide: every copy of an object that holds an id adds one entry
/// for it, and any holder that gives the id up (destruction, move, assignment, resetId)
/// removes every entry of it. An id met again in the registry is only noticed ("Duplicate
/// XObject ID"). Its only lock, m_mtxKnownIds, guards the registry and the next-id
/// candidate; nothing else is called while it is held, and the notice is logged after it is
/// released. The registry is made on first use and never destroyed, so that objects that
/// static destruction releases can still give their ids up. The objects themselves are not
/// synchronised: one thread at a time.
class XObjectBase
{
public:
  using Attributes = std::map<std::string, Poco::SharedPtr<AttributeBase>>;

  static const std::string KEY_ID;
  static const std::string KEY_NAME;
  static const std::string KEY_URI;

  /// Takes the id without registering it.
  explicit XObjectBase(long id);
  /// Takes the other's id and registers it once more (not -1).
  XObjectBase(const XObjectBase& other);
  /// Takes the other's id; the other is left with -1.
  XObjectBase(XObjectBase&& other) noexcept;
  /// Gives up the own id, then takes and registers the other's (not -1).
  XObjectBase& operator=(const XObjectBase& other);
  /// Gives up the own id and takes the other's; the other is left with -1.
  XObjectBase& operator=(XObjectBase&& other) noexcept;
  virtual ~XObjectBase();

  long id() const { return m_id; }
  /// Gives up the current id (every registry entry of it goes) and takes the new one.
  void resetId(long id) noexcept;
  /// An id that no object has registered; it is not reserved, so calls without a
  /// registration in between return the same id. Never -1.
  static long selectNextId();
  /// "id", "name" and "uri".
  static bool isXObjectAttribute(const std::string& name);

  /// A copy of the attribute map; the attributes themselves are shared.
  virtual Attributes getAttributes() const = 0;
  virtual Poco::SharedPtr<AttributeBase> getAttribute(const std::string& name) const = 0;
  virtual bool hasValue(const std::string& name) const = 0;
  virtual std::size_t size() const = 0;
  /// Null when there is no such attribute or it holds no value.
  virtual const AttributeValueBase* getValue(const std::string& name) const = 0;
  virtual std::string getName() const = 0;
  virtual Poco::UUID getId() const = 0;
  virtual Poco::URI getUri() const = 0;
  /// Every attribute at depth 0 or more (referenced objects one level less deep), only
  /// "id", "name" and "uri" below 0.
  virtual Poco::SharedPtr<Poco::JSON::Object> toJSON(int depth) const = 0;
  /// The listed attributes expanded one level, the others as references.
  virtual Poco::SharedPtr<Poco::JSON::Object> toJSON(const std::vector<std::string>& names) const = 0;

  /// By name (byte-wise, shorter first), then by UUID.
  virtual bool operator<(const XObjectBase& other) const;
  virtual bool operator>(const XObjectBase& other) const;
  /// By UUID only.
  virtual bool operator==(const XObjectBase& other) const;
  virtual bool operator!=(const XObjectBase& other) const;

  /// Test access: the number of registry entries of an id.
  static std::size_t registeredCount(long id);

private:
  /// m_knownIds and the next-id candidate under m_mtxKnownIds.
  struct IdRegistry;
  static IdRegistry& registry();
  static void registerId(long id);

  long m_id = -1;
};

}  // namespace Data
}  // namespace Zuno
