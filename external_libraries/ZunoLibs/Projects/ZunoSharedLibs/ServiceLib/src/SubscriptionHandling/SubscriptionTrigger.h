#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Command/HttpRequest.h"
#include "SubscriptionHandling/ChangeOrigin.h"
#include "SubscriptionHandling/ISubscriptionInterface.h"
#include "SubscriptionHandling/SubscriptionEventFilter.h"
#include "ThreadSafety/Mutex.h"

namespace Poco {
namespace JSON {
class Object;
}
}  // namespace Poco

namespace Zuno {
namespace Command {
class UrlPath;
}

namespace Service {

class SubscriptionManager;

/// The base of a service's subscription trigger, the one data source of the service's
/// subscriptions; the service database's trigger fetches and vets on the service's data.
/// Whoever changes the service's data reports the change here, as a change of a resource
/// collection or of one element, by the request type that made it, and the trigger hands it to
/// the subscription manager it is attached to (initialise); while it is detached a reported
/// change is refused with an error line. It is also the manager's per-URL event filter.
///
/// Threads: as ISubscriptionDataSource; changes are reported on the service's data thread,
/// initialise and deinitialise run on the thread that starts and stops the service.
/// m_managerMutex guards the manager pointer: a change holds it shared while the manager
/// works on it, and deinitialise takes it exclusively, so it returns only after the change
/// under way is done and the manager may go. The manager's work on a change never waits for
/// the thread that deinitialises.
class SubscriptionTrigger : public ISubscriptionInterface, public SubscriptionEventFilter
{
public:
  /// The base URL of reported changes: "http://[" + server address + "]:443/".
  SubscriptionTrigger();
  ~SubscriptionTrigger() override;

  SubscriptionTrigger(const SubscriptionTrigger&) = delete;
  SubscriptionTrigger& operator=(const SubscriptionTrigger&) = delete;

  /// Makes the subscription load its data and send or schedule its update; null: nothing.
  void sendUpdate(SubscriptionObject*& subscription) override;

  /// A change told by an HTTP request of the service (its body, if JSON, as the data).
  virtual bool byRequest(const Command::HttpRequest& request) const QEV_EXCLUDES(m_managerMutex);
  /// A deletion told by an HTTP request, with the deleted data.
  virtual bool byDeleteRequest(const Command::HttpRequest& request, const Poco::JSON::Object* deleted) const
    QEV_EXCLUDES(m_managerMutex);
  virtual bool manualTrigger(const Command::HttpRequest::RequestType& type, const Command::UrlPath& path,
                             const Poco::JSON::Object* data) QEV_EXCLUDES(m_managerMutex);
  /// The collection's subscriptions are told of the change; true when it was handed on. data:
  /// what was posted, may be null; origin: who wrote it.
  virtual bool changedResourceCollection(Command::HttpRequest::RequestType type, const std::string& service,
                                         const std::string& resource, const Poco::JSON::Object* data,
                                         ChangeOrigin origin) const QEV_EXCLUDES(m_managerMutex);
  /// The element's subscriptions are told of the change; true when it was handed on.
  virtual bool changedElement(Command::HttpRequest::RequestType type, const std::string& service,
                              const std::string& resource, const std::string& uuid, const Poco::JSON::Object* data,
                              ChangeOrigin origin) const QEV_EXCLUDES(m_managerMutex);
  /// One element of a write: its UUID and what was written to it (may be null).
  using ElementChange = std::pair<std::string, const Poco::JSON::Object*>;
  /// The elements written together are told as one change (SubscriptionManager::
  /// updateSubscriptionsFromChanges); true when it was handed on.
  virtual bool changedElements(Command::HttpRequest::RequestType type, const std::string& service,
                               const std::string& resource, const std::vector<ElementChange>& elements,
                               ChangeOrigin origin) const QEV_EXCLUDES(m_managerMutex);

  /// Attaches the trigger to the manager (once: a second call keeps the first manager): the
  /// event filter is connected and every new subscription passes checkNewSubscription. The
  /// manager must stay alive until deinitialise.
  void initialise(SubscriptionManager& manager) QEV_EXCLUDES(m_managerMutex);
  /// Detaches the trigger; returns after any change under way is done.
  void deinitialise() QEV_EXCLUDES(m_managerMutex);

  /// Hands the change to the manager; false (with an error line) while detached.
  bool iterateAllSubscriptions(const Command::HttpRequest::RequestType& type, const Command::UrlPath& path,
                               const Poco::JSON::Object* data, ChangeOrigin origin = ChangeOrigin::CLIENT) const
    QEV_EXCLUDES(m_managerMutex);

  const std::string& getBaseUrl() const { return m_baseUrl; }

private:
  /// Runs the manager's work on the change while attached; false (with an error line) while
  /// detached.
  template <typename Work>
  bool withManager(Work work) const QEV_EXCLUDES(m_managerMutex);

  void vet(SubscriptionSubscribingEventPayload& payload) { checkNewSubscription(payload); }

  const std::string m_baseUrl;
  mutable qev::SharedMutex m_managerMutex;
  SubscriptionManager* m_manager QEV_GUARDED_BY(m_managerMutex) = nullptr;
};

}  // namespace Service
}  // namespace Zuno
