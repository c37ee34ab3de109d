#pragma once

#include <typeinfo>

#include <Poco/Any.h>
#include <Poco/SharedPtr.h>

#include "ApplicationServices/ServiceLocator.h"

/// The process-wide service locator of the web-interface libraries.
class ApplicationServices
{
public:
  /// The process-wide locator, created on the first call (also when several threads make it at
  /// once) and destroyed at process exit.
  static ServiceLocator* getLocator();

  static void clear();

  /// The object registered for T (as a Poco::SharedPtr to T), or an empty pointer.
  template <typename T>
  static Poco::SharedPtr<T> getService()
  {
    Poco::Any value;
    if (!getLocator()->find(&typeid(T), value))
    {
      return Poco::SharedPtr<T>();
    }
    return Poco::AnyCast<Poco::SharedPtr<T>>(value);
  }

  /// Registers the object under T unless that very object is registered already (the locator
  /// keeps an entry somebody else made and warns).
  template <typename T>
  static void publish(const Poco::SharedPtr<T>& object)
  {
    if (getService<T>() != object)
    {
      getLocator()->insert(&typeid(T), Poco::Any(object));
    }
  }

  /// Removes every entry of T.
  template <typename T>
  static void withdrawAll()
  {
    while (getLocator()->erase(&typeid(T)))
    {
    }
  }

  /// Removes the entries of T while they hold this very object; another object's stay.
  template <typename T>
  static void withdraw(const Poco::SharedPtr<T>& object)
  {
    while (!object.isNull() && getService<T>() == object && getLocator()->erase(&typeid(T)))
    {
    }
  }
};
