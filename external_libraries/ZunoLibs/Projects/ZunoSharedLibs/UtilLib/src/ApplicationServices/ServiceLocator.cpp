/*
 * Keeps one type-erased object per type name under a mutex, and searches or erases through child
 * locators that register themselves with their parent on construction and unregister on
 * destruction. Lookups try the locator's own entries first, then each child in the order the
 * children were added, so the first match wins. Removed objects are swapped out of the map under
 * the lock and destroyed only after it is released.
 */
#include "ApplicationServices/ServiceLocator.h"

#include <algorithm>
#include <map>
#include <string>

#include <Poco/Mutex.h>

#include "Logging/Log.h"

struct ServiceLocator::Impl
{
  std::map<std::string, Poco::Any> entries;
  mutable Poco::Mutex mutex;
};

namespace {
// A leading '*' is dropped, so type names that differ only by it share one key.
std::string keyOf(const std::type_info* type)
{
  const char* name = type->name();
  return std::string(*name == '*' ? name + 1 : name);
}
}  // namespace

ServiceLocator::ServiceLocator() : ServiceLocator(nullptr) {}

ServiceLocator::ServiceLocator(ServiceLocator* parent) : m_parent(parent), m_impl(new Impl())
{
  if (m_parent != nullptr)
  {
    m_parent->addChildLocator(this);
  }
}

ServiceLocator::~ServiceLocator()
{
  if (m_parent != nullptr)
  {
    m_parent->removeChildLocator(this);
  }
  // The entries are swapped into this local, so the stored objects are destroyed after the lock is
  // released.
  std::map<std::string, Poco::Any> entries;
  {
    Poco::Mutex::ScopedLock lock(m_impl->mutex);
    entries.swap(m_impl->entries);
  }
}

bool ServiceLocator::insert(const std::type_info* type, Poco::Any value)
{
  const std::string key = keyOf(type);
  {
    Poco::Mutex::ScopedLock lock(m_impl->mutex);
    // emplace never replaces: inserting a type twice returns true the first time, then leaves the
    // first value in place, warns and returns false.
    if (m_impl->entries.emplace(key, std::move(value)).second)
    {
      return true;
    }
  }
  ZUNO_LOG_WARNING << "Instance of type '" << key << "' is already registered" << '\n';
  return false;
}

bool ServiceLocator::find(const std::type_info* type, Poco::Any& out) const
{
  const std::string key = keyOf(type);
  Poco::Mutex::ScopedLock lock(m_impl->mutex);
  const auto entry = m_impl->entries.find(key);
  if (entry != m_impl->entries.end())
  {
    out = entry->second;
    return true;
  }
  // Each child is searched under its own lock while this locator's lock is still held.
  for (const auto* child : m_children)
  {
    if (child->find(type, out))
    {
      return true;
    }
  }
  // On a miss the caller's value is reset, not left holding whatever it held before.
  out = Poco::Any(nullptr);
  return false;
}

bool ServiceLocator::contains(const std::type_info* type) const
{
  const std::string key = keyOf(type);
  Poco::Mutex::ScopedLock lock(m_impl->mutex);
  if (m_impl->entries.count(key) != 0)
  {
    return true;
  }
  return std::any_of(m_children.begin(), m_children.end(), [&](const ServiceLocator* child) { return child->contains(type); });
}

bool ServiceLocator::erase(const std::type_info* type)
{
  const std::string key = keyOf(type);
  Poco::Any removed;
  std::vector<ServiceLocator*> children;
  {
    Poco::Mutex::ScopedLock lock(m_impl->mutex);
    const auto entry = m_impl->entries.find(key);
    if (entry != m_impl->entries.end())
    {
      removed.swap(entry->second);
      m_impl->entries.erase(entry);
      return true;  // the registered object goes with removed, after the lock
    }
    // The child list is copied, so the children are searched without holding this locator's lock.
    children = m_children;
  }
  for (auto* child : children)
  {
    if (child->erase(type))
    {
      return true;
    }
  }
  return false;
}

void ServiceLocator::clear()
{
  // Declared before the lock, so the swapped-out objects are destroyed after the lock goes; the
  // children are cleared while it is still held.
  std::map<std::string, Poco::Any> entries;
  Poco::Mutex::ScopedLock lock(m_impl->mutex);
  entries.swap(m_impl->entries);
  for (auto* child : m_children)
  {
    child->clear();
  }
}

void ServiceLocator::addChildLocator(ServiceLocator* child)
{
  Poco::Mutex::ScopedLock lock(m_impl->mutex);
  m_children.push_back(child);
}

void ServiceLocator::removeChildLocator(ServiceLocator* child)
{
  Poco::Mutex::ScopedLock lock(m_impl->mutex);
  const auto found = std::find(m_children.begin(), m_children.end(), child);
  if (found != m_children.end())
  {
    m_children.erase(found);
  }
}
