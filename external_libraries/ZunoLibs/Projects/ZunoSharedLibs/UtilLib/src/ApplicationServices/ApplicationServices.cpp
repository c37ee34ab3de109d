/*
 * Creates the process-wide locator once, in a function-local static, and clears it.
 */
#include "ApplicationServices/ApplicationServices.h"

ServiceLocator* ApplicationServices::getLocator()
{
  static Poco::SharedPtr<ServiceLocator> locator(new ServiceLocator());
  return locator.get();
}

void ApplicationServices::clear()
{
  getLocator()->clear();
}
