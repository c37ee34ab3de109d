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
};
