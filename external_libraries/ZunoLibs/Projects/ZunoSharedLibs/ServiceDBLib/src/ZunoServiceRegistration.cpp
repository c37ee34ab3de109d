/*
 * Registers the services of a JSON data cache at the service registry and writes each registry id
 * back into the cache. Every cache read or write goes through onDataThread. It either runs the
 * work inline on the data thread, or wraps it in a CacheWorkMessage and blocks until that message
 * is done, getting back whether it ran and any exception. registerServicesImpl() finds a cache,
 * lists its services through getServiceListImpl and passes the records to
 * registerServicesImpl(records). That overload registers them and writes the ids back; on any
 * failure it removes every new entry, so the registry keeps nothing that is not remembered.
 */
#include "ZunoServiceRegistration.h"

#include <exception>
#include <string>

#include <Poco/SharedPtr.h>
#include <Poco/SynchronizedObject.h>
#include <Poco/URI.h>
#include <Poco/UUID.h>

#include "ApplicationServices/ApplicationServices.h"
#include "Data/AttributeValueStringable.h"
#include "JSONDataCache/DBData/Service.h"
#include "JSONDataCache/JSONDataCache.h"
#include "Logging/Log.h"
#include "Message/DataWaitMessageBase.h"
#include "Message/MessageSync.h"
#include "ServiceRegistry.h"

namespace Zuno {
namespace Service {

namespace {

// One piece of the registration's work on the database's data thread. The sender waits until
// destroyData has run, so the work and the outcome it points to outlive every use here.
class CacheWorkMessage : public Util::DataWaitMessageBase
{
public:
  // Holds references to the caller's work, flag and exception slot, not copies; they live on the
  // stack of the caller, which waits.
  CacheWorkMessage(const std::function<void()>& work, bool& ran, std::exception_ptr& error,
                   Poco::SharedPtr<Poco::SynchronizedObject> done)
    : Util::DataWaitMessageBase(std::move(done)), m_work(work), m_ran(ran), m_error(error)
  {
  }

  void processData() override
  {
    // An exception is captured here instead of escaping on the data thread; the caller rethrows it
    // after the wait.
    try
    {
      m_work();
    }
    catch (...)
    {
      m_error = std::current_exception();
    }
    // Set even when the work threw, so the caller looks at the exception first and ran only means
    // that processData was reached.
    m_ran = true;
  }

protected:
  ~CacheWorkMessage() override = default;

private:
  const std::function<void()>& m_work;
  bool& m_ran;
  std::exception_ptr& m_error;
};

// Removes the entries of a registration that is not remembered; as many as it can.
void removeEvery(const std::vector<MicroServiceInfo>& records)
{
  // The result of each removal is not looked at, so one failed removal does not stop the rest.
  for (const auto& record : records)
  {
    ServiceRegistryAbstraction::removeService(record);
  }
}

// Copies the text behind each shared pointer into a plain vector, in the same order, for the
// record setters.
std::vector<std::string> texts(const DBData::SharedStrings& strings)
{
  std::vector<std::string> result;
  result.reserve(strings.size());
  for (const auto& text : strings)
  {
    result.push_back(*text);
  }
  return result;
}

}  // namespace

ZunoServiceRegistryRegistration::ZunoServiceRegistryRegistration(Util::MessageSync& dataThread)
  : m_dataThread(dataThread)
{
}

void ZunoServiceRegistryRegistration::setCache(JSONDataCache::JSONDataCache& cache)
{
  m_dataCache = &cache;
}

bool ZunoServiceRegistryRegistration::onDataThread(const std::function<void()>& work) const
{
  // Running inline is required here: a message queued to this same thread could never be processed
  // while it blocks in wait.
  if (m_dataThread.isDataThread())
  {
    work();
    return true;
  }
  bool ran = false;
  std::exception_ptr error;
  // The done object is shared with the message, so it lasts until both sides are finished with it.
  Poco::SharedPtr<Poco::SynchronizedObject> done(new Poco::SynchronizedObject());
  auto* message = new CacheWorkMessage(work, ran, error, done);
  if (!m_dataThread.enqueueDataMessage(message, Util::MESSAGE_PRIO_DATA))
  {
    // The queue did not take the message, so it is released here and the work never ran.
    message->release();
    ZUNO_LOG_ERROR << "The data thread of the service database does not run." << '\n';
    return false;
  }
  // ran and error are written by the message through references; they are read only after this
  // wait.
  done->wait();
  if (error)
  {
    std::rethrow_exception(error);
  }
  // The wait can end without processData having run, and ran tells the two cases apart.
  if (!ran)
  {
    ZUNO_LOG_ERROR << "The data thread of the service database does not run." << '\n';
  }
  return ran;
}

bool ZunoServiceRegistryRegistration::getServiceListImpl(std::vector<MicroServiceInfo>& records) const
{
  if (m_dataCache == nullptr)
  {
    ZUNO_LOG_ERROR << "No JSONDataCache available" << '\n';
    return false;
  }
  bool listed = false;
  // The lambda captures by reference, which holds only because onDataThread does not return before
  // the work is finished.
  const bool ran = onDataThread([&] {
    std::vector<Poco::SharedPtr<DBData::Service>> services;
    listed = m_dataCache->selectServices(services);
    if (!listed)
    {
      return;
    }
    // New records are appended after any that the caller passed in.
    records.reserve(records.size() + services.size());
    for (const auto& service : services)
    {
      // The record gets a null UUID and an empty URI; the database's own id is stored as the id
      // attribute instead.
      MicroServiceInfo record(Poco::UUID::null(), Poco::URI(), service->getName(), service->getPort(),
                              service->getDescription());
      record.getAttributeContainer().setValue(Data::XObjectBase::KEY_ID,
                                              Data::AttributeValueStringable<Poco::UUID>(service->getId()));
      record.setVersions(MicroServiceInfo::TextArray(texts(service->getVersions())));
      record.setPrivileges(MicroServiceInfo::TextArray(texts(service->getPrivileges())));
      record.setServiceCategories(MicroServiceInfo::TextArray(texts(service->getServiceCategories())));
      records.push_back(std::move(record));
    }
  });
  if (!ran)
  {
    return false;
  }
  if (!listed)
  {
    ZUNO_LOG_ERROR << "Selection of services failed." << '\n';
  }
  return listed;
}

bool ZunoServiceRegistryRegistration::registerServicesImpl(std::vector<MicroServiceInfo>& records)
{
  if (m_dataCache == nullptr)
  {
    ZUNO_LOG_ERROR << "No JSONDataCache available" << '\n';
    return false;
  }
  // An empty list is refused before the registry or the database is touched.
  if (records.empty())
  {
    return false;
  }
  std::vector<std::string> names;
  for (const auto& record : records)
  {
    names.push_back(record.getName());
  }
  // Earlier registrations under the same names are dropped first, so registering again leaves no
  // duplicates.
  forgetRegistrations(names);
  if (!ServiceRegistryAbstraction::registerServices(records))
  {
    ZUNO_LOG_ERROR << "Registration of services failed." << '\n';
    return false;
  }

  // written is shared with the lambda, so after the loop stops it indexes the first record whose
  // id could not be stored.
  std::size_t written = 0;
  bool ran = false;
  try
  {
    ran = onDataThread([&] {
      // With three records whose second update fails, the loop returns with written at 1, and
      // records[1] is the name logged below.
      for (; written < records.size(); ++written)
      {
        if (!m_dataCache->updateServiceUUID(records[written].getName(), records[written].getIdString()))
        {
          return;
        }
      }
    });
  }
  catch (...)
  {
    // An exception from the database work still removes every new registry entry before it
    // propagates.
    removeEvery(records);
    throw;
  }
  if (written < records.size())
  {
    // When the work did not run at all, onDataThread has already logged that, and written is still
    // 0.
    if (ran)
    {
      ZUNO_LOG_ERROR << "Failed to update id of service '" << records[written].getName() << "'" << '\n';
    }
    // Not remembered, so nobody would remove them later.
    removeEvery(records);
    return false;
  }
  // Only a batch whose ids were all written back is remembered, which is what lets
  // unregisterServices remove it later.
  m_registeredServices.reserve(m_registeredServices.size() + records.size());
  m_registeredServices.insert(m_registeredServices.end(), records.begin(), records.end());
  return true;
}

bool ZunoServiceRegistryRegistration::registerServicesImpl()
{
  // The service locator is asked only when no cache was set; if it has none either,
  // getServiceListImpl logs and fails.
  if (m_dataCache == nullptr)
  {
    auto cache = ApplicationServices::getService<JSONDataCache::JSONDataCache>();
    if (!cache.isNull())
    {
      m_dataCache = cache.get();
    }
  }
  std::vector<MicroServiceInfo> records;
  if (!getServiceListImpl(records))
  {
    return false;
  }
  return registerServicesImpl(records);
}

}  // namespace Service
}  // namespace Zuno
