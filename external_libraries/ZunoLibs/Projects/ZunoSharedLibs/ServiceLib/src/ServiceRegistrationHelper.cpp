/*
 * Keeps in m_registeredServices the records of the entries this object made. Registration goes
 * through ServiceRegistryAbstraction, which writes the registry id into the record. Every removal
 * goes through removeRegistration, so a record is forgotten exactly when its entry was removed or
 * the registry no longer had it.
 */
#include "ServiceRegistrationHelper.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include <Poco/Exception.h>

#include "Data/ServiceBase.h"
#include "Logging/Log.h"
#include "ServiceRegistry.h"

namespace Zuno {
namespace Service {

namespace {

std::string nameOf(const Data::XObjectBase& object)
{
  // getName can throw Poco::Exception; the empty name lets logging and name matching go on.
  try
  {
    return object.getName();
  }
  catch (const Poco::Exception&)
  {
    return std::string();
  }
}

}  // namespace

bool ServiceRegistrationHelper::registerService(Data::ServiceBase& service)
{
  std::unique_ptr<MicroServiceInfo> registered;
  try
  {
    auto record = std::make_unique<MicroServiceInfo>(service);
    if (ServiceRegistryAbstraction::registerService(*record))
    {
      // Set only once the registry took the entry, so the catch below removes an entry only when
      // there is one.
      registered = std::move(record);
      service.updateServiceId(registered->getId());
      m_registeredServices.push_back(std::move(*registered));
      return true;
    }
  }
  catch (const std::exception& exception)
  {
    ZUNO_LOG_ERROR << "registerService: caught exception: " << exception.what() << " failed." << '\n';
    if (registered)
    {
      // Nobody would remove the entry later: it is not remembered.
      removeRegistration(*registered);
    }
  }
  ZUNO_LOG_ERROR << "Registration of service " << nameOf(service) << " failed." << '\n';
  return false;
}

void ServiceRegistrationHelper::unregisterService(const std::string& name, unsigned short port)
{
  for (auto record = m_registeredServices.begin(); record != m_registeredServices.end(); ++record)
  {
    // Only the first match is tried. If its removal fails, the record stays remembered and later
    // matches are left alone.
    if (nameOf(*record) == name && record->getPort() == port)
    {
      if (removeRegistration(*record))
      {
        m_registeredServices.erase(record);
      }
      return;
    }
  }
}

void ServiceRegistrationHelper::unregisterServices()
{
  removeRemembered([](const MicroServiceInfo&) { return true; });
}

void ServiceRegistrationHelper::forgetRegistrations(const std::vector<std::string>& names)
{
  removeRemembered([&names](const MicroServiceInfo& record) {
    return std::find(names.begin(), names.end(), nameOf(record)) != names.end();
  });
}

void ServiceRegistrationHelper::removeRemembered(const std::function<bool(const MicroServiceInfo&)>& selected)
{
  std::vector<MicroServiceInfo> kept;
  for (auto& record : m_registeredServices)
  {
    // Short-circuit: unselected records are kept without any request, and a selected record is
    // dropped only when removeRegistration succeeded; the order is kept.
    if (!selected(record) || !removeRegistration(record))
    {
      kept.push_back(std::move(record));
    }
  }
  m_registeredServices = std::move(kept);
}

bool ServiceRegistrationHelper::removeRegistration(const MicroServiceInfo& record)
{
  // EntryGone counts as removed here, unlike in unregisterServicePriv.
  return ServiceRegistryAbstraction::removeService(record) != RegistryRemoval::Failed;
}

}  // namespace Service
}  // namespace Zuno
