// The simulation channel as a client of the offered DiagnosticNotification service: it reads
// the field `notifications` through its getter and follows its change notification.
//
//   notifications        {}  result {"lists": [<list>, ...]}
//   followNotifications  {}  the same result, then an event line at every change, for as long
//                            as the connection lasts (following again changes nothing):
//                            {"v": 1, "event": "notifications", "lists": [<list>, ...]}
//   <list>: {"listId": 0 | 1 | 2, "notificationIds": [<signed 32-bit id>, ...]}, each member
//           left out when the structure holds none.

#include "BuiltInCommands.h"

#include <ara/com/internal/OfferedSkeletons.h>
#include <ara/com/simulation/CommandError.h>
#include <ara/com/simulation/Followers.h>
#include <kpx/services/diagnosticnotification/DiagnosticNotificationSkeleton.h>

#include <ThreadSafety/Mutex.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <optional>

namespace ara::com::simulation {
namespace {

using kpx::services::diagnosticnotification::datatypes::DT_notifications;
using kpx::services::diagnosticnotification::skeleton::DiagnosticNotificationSkeleton;
using Poco::JSON::Array;
using Poco::JSON::Object;

/// The instance the engine offers, as its manifest names it.
constexpr const char* INSTANCE = "DiagnosticNotification_ProvidedSomeipServiceInstance";
constexpr std::chrono::milliseconds GET_DEADLINE{2000};

Array::Ptr listsOf(const DT_notifications& value) {
    Array::Ptr lists = new Array;
    for (const auto& list : value) {
        Object::Ptr entry = new Object(Poco::JSON_PRESERVE_KEY_ORDER);
        if (list.listId) {
            entry->set("listId", static_cast<std::uint32_t>(*list.listId));
        }
        if (list.notificationIds) {
            Array::Ptr ids = new Array;
            for (const auto id : *list.notificationIds) {
                ids->add(id);
            }
            entry->set("notificationIds", ids);
        }
        lists->add(entry);
    }
    return lists;
}

/// The connections that follow one skeleton's field. The skeleton's observer owns them, so they
/// go with the skeleton; a skeleton made later (after a reinitialisation) gets its own.
class FieldFollowers final {
public:
    static std::shared_ptr<Followers> of(DiagnosticNotificationSkeleton& skeleton) {
        static FieldFollowers instance;
        qev::MutexLock lock(instance.mutex_);
        for (auto entry = instance.bySkeleton_.begin(); entry != instance.bySkeleton_.end();) {
            entry = entry->second.expired() ? instance.bySkeleton_.erase(entry) : std::next(entry);
        }
        if (auto known = instance.bySkeleton_[&skeleton].lock()) {
            return known;
        }
        auto followers = std::make_shared<Followers>();
        instance.bySkeleton_[&skeleton] = followers;
        skeleton.notifications.addObserver([followers](const DT_notifications& value) {
            auto event = eventObject("notifications");
            event->set("lists", listsOf(value));
            followers->send(lineOf(*event));
        });
        return followers;
    }

private:
    qev::Mutex mutex_;
    std::map<const DiagnosticNotificationSkeleton*, std::weak_ptr<Followers>> bySkeleton_ QEV_GUARDED_BY(mutex_);
};

/// Waits for the getter's answer, which comes on one of the skeleton's method threads.
class Answer final {
public:
    void set(DT_notifications value) {
        qev::MutexLock lock(mutex_);
        value_ = std::move(value);
        changed_.notify_all();
    }
    void fail() {
        qev::MutexLock lock(mutex_);
        failed_ = true;
        changed_.notify_all();
    }
    DT_notifications wait() {
        qev::MutexLock lock(mutex_);
        const bool answered = lock.waitFor(changed_, GET_DEADLINE,
                                           [this]() QEV_REQUIRES(mutex_) { return value_.has_value() || failed_; });
        if (!answered || failed_) {
            throw CommandError("DiagnosticNotification did not answer the get request");
        }
        return *value_;
    }

private:
    qev::Mutex mutex_;
    std::condition_variable changed_;
    std::optional<DT_notifications> value_ QEV_GUARDED_BY(mutex_);
    bool failed_ QEV_GUARDED_BY(mutex_) = false;
};

/// Reads the field as a client does; with a sink, its connection follows the field from then
/// on. The follow starts before the read, so no change falls between the two.
Object::Ptr readNotifications(const std::shared_ptr<EventSink>& follower) {
    auto answer = std::make_shared<Answer>();
    const bool offered = internal::OfferedSkeletons::withOffered(
        DiagnosticNotificationSkeleton::kServiceName, InstanceIdentifier(INSTANCE), [&](internal::SkeletonBase& base) {
            auto& skeleton = dynamic_cast<DiagnosticNotificationSkeleton&>(base);
            if (follower) {
                FieldFollowers::of(skeleton)->add(follower);
            }
            base.queueMethodCall<DT_notifications>([&skeleton] { return skeleton.notifications.Get(); })
                .then([answer](ara::core::Future<DT_notifications> value) {
                    try {
                        answer->set(value.get());
                    } catch (...) {
                        answer->fail();
                    }
                });
        });
    if (!offered) {
        throw CommandError("DiagnosticNotification is not offered");
    }
    Object::Ptr result = new Object;
    result->set("lists", listsOf(answer->wait()));
    return result;
}

Object::Ptr notifications(internal::LocalBus&, const Object&) { return readNotifications(nullptr); }

void followNotifications(const Object&, const CommandReply& reply, const std::shared_ptr<EventSink>& sink) {
    reply.succeed(readNotifications(sink));
}

}  // namespace

std::vector<Command> diagnosticNotificationCommands() {
    return {
        {"notifications", {}, &notifications},
        {"followNotifications", {}, nullptr, &followNotifications},
    };
}

}  // namespace ara::com::simulation
