/*
 * Turns reported data changes into URL paths under a fixed base URL and hands each one to the
 * attached SubscriptionManager. Every reporting method except sendUpdate ends in withManager,
 * which holds m_managerMutex shared while the manager works. initialise stores the manager under
 * the exclusive lock and then connects the event filter and the vetting delegate. deinitialise
 * clears the pointer under that lock before disconnecting, so a change reported afterwards is
 * refused.
 */
#include "SubscriptionHandling/SubscriptionTrigger.h"

#include <utility>

#include <Poco/JSON/Object.h>
#include <Poco/URI.h>

#include "Command/RequestBase.h"
#include "Command/UrlPath.h"
#include "Logging/Log.h"
#include "SubscriptionHandling/ConcurrentDelegate.h"
#include "SubscriptionHandling/SubscriptionManager.h"
#include "SubscriptionHandling/SubscriptionMatching.h"
#include "ZunoServerAddress.h"

namespace Zuno {
namespace Service {

namespace {

Command::UrlPath urlPathOf(const std::string& text)
{
  // Text that is not a valid URI makes Poco::URI throw, and the exception leaves the calling
  // method.
  return Command::UrlPath(Poco::URI(text));
}

}  // namespace

SubscriptionTrigger::SubscriptionTrigger()
  : m_baseUrl(std::string("http") + "://[" + TQ_ZUNO_SERVER_IP + "]:443/")
{
}

SubscriptionTrigger::~SubscriptionTrigger() = default;

void SubscriptionTrigger::sendUpdate(SubscriptionObject*& subscription)
{
  // A null pointer does nothing; the pointer itself is never changed.
  if (subscription != nullptr)
  {
    subscription->subscribedDataChanged(ChangeOrigin::CLIENT);
  }
}

bool SubscriptionTrigger::byRequest(const Command::HttpRequest& request) const
{
  // The SharedPtr keeps the body alive through the call; a body that is not JSON goes on as null
  // data.
  const Poco::SharedPtr<Poco::JSON::Object> body = request.asJson();
  return iterateAllSubscriptions(request.getType(), request.getUrlPath(), body.get());
}

bool SubscriptionTrigger::byDeleteRequest(const Command::HttpRequest& request, const Poco::JSON::Object* deleted) const
{
  return iterateAllSubscriptions(request.getType(), request.getUrlPath(), deleted);
}

bool SubscriptionTrigger::manualTrigger(const Command::HttpRequest::RequestType& type, const Command::UrlPath& path,
                                        const Poco::JSON::Object* data)
{
  return iterateAllSubscriptions(type, path, data);
}

bool SubscriptionTrigger::changedResourceCollection(Command::HttpRequest::RequestType type, const std::string& service,
                                                    const std::string& resource, const Poco::JSON::Object* data,
                                                    ChangeOrigin origin) const
{
  // Two segments after the base, so the path ends at the resource.
  const Command::UrlPath path = urlPathOf(m_baseUrl + service + "/" + resource);
  ZUNO_LOG_TRACE << "changedResourceCollection " << requestTypeName(type) << " on Resource: " << service << "."
                 << resource << '\n';
  return iterateAllSubscriptions(type, path, data, origin);
}

bool SubscriptionTrigger::changedElement(Command::HttpRequest::RequestType type, const std::string& service,
                                         const std::string& resource, const std::string& uuid,
                                         const Poco::JSON::Object* data, ChangeOrigin origin) const
{
  // Three segments, so the path ends at the element.
  const Command::UrlPath path = urlPathOf(m_baseUrl + service + "/" + resource + "/" + uuid);
  ZUNO_LOG_TRACE << "changedElement " << requestTypeName(type) << " on Element: " << service << "." << resource << "."
                 << uuid << '\n';
  return iterateAllSubscriptions(type, path, data, origin);
}

bool SubscriptionTrigger::changedElements(Command::HttpRequest::RequestType type, const std::string& service,
                                          const std::string& resource,
                                          const std::vector<ElementChange>& elements, ChangeOrigin origin) const
{
  std::vector<Command::RequestBase> requests;
  // Needed: each change keeps &requests.back(), and a reallocation would leave the earlier
  // pointers dangling. With room for every element reserved, emplace_back never reallocates.
  requests.reserve(elements.size());
  std::vector<SubscriptionManager::Change> changes;
  changes.reserve(elements.size());
  for (const ElementChange& element : elements)
  {
    requests.emplace_back(urlPathOf(m_baseUrl + service + "/" + resource + "/" + element.first));
    changes.push_back(SubscriptionManager::Change{&requests.back(), element.second});
  }
  ZUNO_LOG_TRACE << "changedElements " << requestTypeName(type) << " on Resource: " << service << "." << resource
                 << ": " << elements.size() << '\n';
  // All elements go to the manager in one call under one lock, with requests still alive.
  return withManager(
    [&](SubscriptionManager& manager) { manager.updateSubscriptionsFromChanges(type, changes, origin); });
}

bool SubscriptionTrigger::iterateAllSubscriptions(const Command::HttpRequest::RequestType& type,
                                                  const Command::UrlPath& path, const Poco::JSON::Object* data,
                                                  ChangeOrigin origin) const
{
  return withManager([&](SubscriptionManager& manager) {
    manager.updateSubscriptionsFromRequest(type, Command::RequestBase(path), data, origin);
  });
}

template <typename Work>
bool SubscriptionTrigger::withManager(Work work) const
{
  // Shared, so changes from several threads may be handed on at once; only initialise and
  // deinitialise exclude them.
  qev::ReaderLock lock(m_managerMutex);
  if (m_manager == nullptr)
  {
    ZUNO_LOG_ERROR << "SubscriptionManager not available." << '\n';
    return false;
  }
  // Held shared while the manager works: deinitialise waits for it, and the manager's work
  // never waits for the thread that deinitialises.
  work(*m_manager);
  return true;
}

void SubscriptionTrigger::initialise(SubscriptionManager& manager)
{
  {
    qev::WriterLock lock(m_managerMutex);
    if (m_manager != nullptr)
    {
      // Returns before connecting, so the filter and delegate are never connected twice.
      return;
    }
    m_manager = &manager;
  }
  // Connected after the lock is released; a change reported in between already reaches the
  // manager.
  connect(manager);
  manager.subscribingEvent += concurrentDelegate(this, &SubscriptionTrigger::vet);
}

void SubscriptionTrigger::deinitialise()
{
  SubscriptionManager* manager = nullptr;
  {
    // Waits for the change under way. A vetting under way on another thread may still finish
    // after the delegates are gone: the trigger outlives the manager's subscriptions.
    qev::WriterLock lock(m_managerMutex);
    // Leaves m_manager null, so withManager refuses from here on and a second call returns at the
    // null check below.
    std::swap(manager, m_manager);
  }
  if (manager == nullptr)
  {
    return;
  }
  // Done outside the lock, on the pointer taken from m_manager.
  disconnect(*manager);
  manager->subscribingEvent -= concurrentDelegate(this, &SubscriptionTrigger::vet);
}

}  // namespace Service
}  // namespace Zuno
