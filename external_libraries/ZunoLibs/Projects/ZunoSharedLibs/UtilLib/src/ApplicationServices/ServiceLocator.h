#pragma once

#include <memory>
#include <typeinfo>
#include <vector>

#include <Poco/Any.h>

/// Registry of shared long-lived objects keyed by type. A lookup that misses here goes on into
/// the child locators.
///
/// Threads: every operation takes this locator's recursive mutex; a search holds a parent's
/// mutex while it takes a child's, never the reverse. Registered objects are never released
/// under the mutex by erase. Child locators must outlive their attachment.
class ServiceLocator
{
public:
  ServiceLocator();
  explicit ServiceLocator(ServiceLocator* parent);
  ~ServiceLocator();

  ServiceLocator(const ServiceLocator&) = delete;
  ServiceLocator& operator=(const ServiceLocator&) = delete;

  /// Registers value under the type in this locator; false (and a warning) when the type is
  /// registered here already, which keeps the first registration.
  bool insert(const std::type_info* type, Poco::Any value);

  /// Copies the value of the type (here, else from the first child that has it) into out;
  /// false and a null pointer in out when nobody has it.
  bool find(const std::type_info* type, Poco::Any& out) const;

  bool contains(const std::type_info* type) const;

  /// Removes the value of the type here, else from the first child that has it.
  bool erase(const std::type_info* type);

  /// Removes every value of this locator and of its children.
  void clear();

  void addChildLocator(ServiceLocator* child);
  void removeChildLocator(ServiceLocator* child);

private:
  struct Impl;

  ServiceLocator* m_parent;
  std::unique_ptr<Impl> m_impl;
  std::vector<ServiceLocator*> m_children;
};
