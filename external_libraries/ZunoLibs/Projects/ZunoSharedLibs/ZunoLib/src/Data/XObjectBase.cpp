/*
 * Keeps object ids in one process-wide multiset behind a single mutex, and supplies the
 * name-then-UUID ordering shared by data objects. Construction, assignment and destruction all go
 * through resetId and registerId, which add and remove multiset entries. selectNextId scans for an
 * unregistered id, starting from the one it returned last.
 */
#include "Data/XObjectBase.h"

#include <limits>
#include <set>
#include <unordered_set>

#include <Poco/Exception.h>

#include "Logging/Log.h"
#include "ThreadSafety/Mutex.h"

namespace Zuno {
namespace Data {

const std::string XObjectBase::KEY_ID = "id";
const std::string XObjectBase::KEY_NAME = "name";
const std::string XObjectBase::KEY_URI = "uri";

// A multiset, so each copy holding an id adds its own entry.
struct XObjectBase::IdRegistry
{
  qev::Mutex m_mtxKnownIds;
  std::unordered_multiset<long> m_knownIds QEV_GUARDED_BY(m_mtxKnownIds);
  long m_nextIdCandidate QEV_GUARDED_BY(m_mtxKnownIds) = 0;
};

XObjectBase::IdRegistry& XObjectBase::registry()
{
  static IdRegistry* const instance = [] {
    auto* made = new IdRegistry();
    // The set is guarded by this mutex, so even its first setup happens under it; the language
    // already runs the initialiser only once.
    qev::MutexLock lock(made->m_mtxKnownIds);
    made->m_knownIds.max_load_factor(1.0F);
    return made;
  }();
  return *instance;
}

XObjectBase::XObjectBase(long id)
{
  // m_id is still -1, so nothing is erased. An id that is already registered only triggers the
  // notice.
  resetId(id);
}

XObjectBase::XObjectBase(const XObjectBase& other) : m_id(other.m_id)
{
  registerId(m_id);
}

XObjectBase::XObjectBase(XObjectBase&& other) noexcept
{
  resetId(other.m_id);
  other.resetId(-1);
}

XObjectBase& XObjectBase::operator=(const XObjectBase& other)
{
  if (this != &other)
  {
    // The own id's entries go first, so self-held entries never count against the new id.
    resetId(-1);
    m_id = other.m_id;
    registerId(m_id);
  }
  return *this;
}

XObjectBase& XObjectBase::operator=(XObjectBase&& other) noexcept
{
  if (this != &other)
  {
    resetId(other.m_id);
    other.resetId(-1);
  }
  return *this;
}

XObjectBase::~XObjectBase()
{
  resetId(-1);
}

void XObjectBase::registerId(long id)
{
  // -1 means no id and is never entered.
  if (id == -1)
  {
    return;
  }
  IdRegistry& ids = registry();
  qev::MutexLock lock(ids.m_mtxKnownIds);
  ids.m_knownIds.insert(id);
}

void XObjectBase::resetId(long id) noexcept
{
  IdRegistry& ids = registry();
  bool duplicate = false;
  {
    qev::MutexLock lock(ids.m_mtxKnownIds);
    if (m_id != -1)
    {
      // erase by key removes every entry of the id, not just one.
      ids.m_knownIds.erase(m_id);
    }
    // Checked after the erase. Example: an object holding 7 calls resetId(7); its entries are
    // removed first, so no duplicate is reported unless others still hold 7.
    duplicate = id != -1 && ids.m_knownIds.count(id) != 0;
  }
  m_id = id;
  if (duplicate)
  {
    // resetId is noexcept, so an exception escaping the logger would call std::terminate.
    try
    {
      ZUNO_LOG_NOTICE << "Duplicate XObject ID" << '\n';
    }
    catch (...)
    {
      // A lost notice must not stop an object from taking or giving up its id.
    }
  }
}

long XObjectBase::selectNextId()
{
  IdRegistry& ids = registry();
  qev::MutexLock lock(ids.m_mtxKnownIds);
  // The size counts duplicate entries too. The scan below needs at least one free value to end.
  if (ids.m_knownIds.size() == static_cast<std::size_t>(std::numeric_limits<long>::max()))
  {
    throw Poco::PoolOverflowException("XObject-ID limit reached");
  }
  // Nothing is reserved, so the same candidate comes back until someone registers it.
  long candidate = ids.m_nextIdCandidate;
  while (ids.m_knownIds.count(candidate) != 0)
  {
    if (candidate == std::numeric_limits<long>::max())
    {
      // Wraps around. Example: registered LONG_MAX leads to LONG_MIN, and registered -2 leads to
      // 0.
      candidate = std::numeric_limits<long>::min();
    }
    else
    {
      // -1 means "no id" and is never handed out.
      candidate = candidate == -2 ? 0 : candidate + 1;
    }
  }
  ids.m_nextIdCandidate = candidate;
  return candidate;
}

std::size_t XObjectBase::registeredCount(long id)
{
  IdRegistry& ids = registry();
  qev::MutexLock lock(ids.m_mtxKnownIds);
  return ids.m_knownIds.count(id);
}

bool XObjectBase::isXObjectAttribute(const std::string& name)
{
  // Built once on first call from the three reserved keys.
  static const std::set<std::string> keys{KEY_ID, KEY_NAME, KEY_URI};
  return keys.count(name) != 0;
}

bool XObjectBase::operator<(const XObjectBase& other) const
{
  // Names decide first. Example: "a" sorts before "b" whatever the UUIDs; equal names fall back to
  // the UUID order.
  const int byName = getName().compare(other.getName());
  if (byName != 0)
  {
    return byName < 0;
  }
  return getId() < other.getId();
}

bool XObjectBase::operator>(const XObjectBase& other) const
{
  const int byName = getName().compare(other.getName());
  if (byName != 0)
  {
    return byName > 0;
  }
  return getId() > other.getId();
}

bool XObjectBase::operator==(const XObjectBase& other) const
{
  // Objects with different long ids but the same UUID compare equal.
  return getId() == other.getId();
}

bool XObjectBase::operator!=(const XObjectBase& other) const
{
  return !(*this == other);
}

}  // namespace Data
}  // namespace Zuno
