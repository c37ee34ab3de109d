// The offered TriggerNotification service as its clients see it: every method called through
// the skeleton's test client, as one scenario table per resource, each step with its answer and
// the events it sent. The trigger module behind the provider delegate is played by a
// FakeOVQInput on a manual clock.

#include "TriggerNotificationModule/ProviderDelegate.h"
#include "TriggerNotificationModule/provider/Notification.h"
#include "TriggerNotificationModule/provider/NotificationsUpdater.h"
#include "TriggerNotificationModule/provider/Ovq.h"
#include "TriggerNotificationModule/provider/SkeletonDelegate.h"
#include "TriggerNotificationModule/provider/TriggerNotification.h"
#include "test/ServiceText.h"
#include "testsupport/FakeOVQInput.h"

#include <ara/com/testing/SkeletonClient.h>
#include <ara/log/LogCapture.h>
#include <qev/testing/ProviderMocks.h>
#include <tq/testing/TestLogging.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace qev {
namespace {

namespace servicetypes = kpx::services::triggernotification::datatypes;
namespace ovq = kpx::services::ovq::internal::datatypes;
namespace tn = kpx::services::ovq::triggernotification;
using Skeleton = kpx::services::triggernotification::skeleton::TriggerNotificationSkeleton;
using Client = ara::com::testing::SkeletonClient<Skeleton>;
using Lines = std::vector<std::string>;

// The empty extra parameters that every service method takes as its last argument.
const servicetypes::ExtParams none{};

// Each test offers its service under its own name, so subscriptions and events never carry over
// from one test to another.
std::string instanceName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// The parameter field is set only for a non-empty list, so a request without references carries no
// parameter list at all.
servicetypes::NotificationsCreate notification(const std::string& source, std::uint32_t internalId,
                                     std::vector<servicetypes::parametersReference> parameters = {}) {
    servicetypes::NotificationsCreate request;
    request.clientId = source;
    request.internalNotificationId = internalId;
    if (!parameters.empty()) {
        request.parameter = std::move(parameters);
    }
    return request;
}

// A parameter reference with fixed leading fields; only the key varies.
servicetypes::parametersReference reference(const servicetypes::Key& key) {
    return servicetypes::parametersReference{std::uint16_t{0x6059}, std::uint16_t{1}, std::uint16_t{1}, key};
}

/// The service offered on a provider of its own; the applications "Tavik" and "Route" call it.
class Service : public ::testing::Test {
public:
    // Tavik/1, Tavik/2 and Route/7 have trigger keys; Tavik/3 has none, which the "no trigger key"
    // step relies on. The delegate serves both resources before the provider starts, and events
    // are subscribed only after the start.
    Service() {
        ovq->addTriggerKey("Tavik", 1, 0xA642);
        ovq->addTriggerKey("Tavik", 2, 0xA643);
        ovq->addTriggerKey("Route", 7, 0xA05A);
        delegate.setLogger(tq::testing::makeLogger("TRIG"));
        delegate.setOvqInput(ovq);
        delegate.serve(provider.getNotifications(), provider.getParameters());
        provider.start();
        observe<servicetypes::NotificationsEvent>("Notifications");
        observe<servicetypes::ParametersEvent>("Parameters");
    }
    ~Service() override { provider.stop(); }

    // A client on this test's instance, calling as the given application; "" stands for a caller
    // the platform does not know.
    Client as(const std::string& application) const {
        return Client(Skeleton::kServiceName, ara::com::InstanceIdentifier(instanceName()), application);
    }

    /// Calls the method as the application; its answer as text.
    template <class Output, class... Params, class... Args>
    std::string call(const std::string& application, ara::core::Future<Output> (Skeleton::*method)(Params...),
                     Args&&... args) {
        // Appends the empty extra parameters, blocks until the answer comes and turns it into the
        // text the tables compare.
        return text.text(as(application).call(method, std::forward<Args>(args)..., none).get().answer);
    }

    std::string createParameter(const std::string& application, const servicetypes::ParametersCreate& request) {
        // Parameter creation has its own answer type, so it is printed by parameterText.
        return text.parameterText(as(application).call(&Skeleton::createParametersElement, request, none).get().answer);
    }

    /// The events sent since the last call, in order.
    Lines takeEvents() {
        // Event callbacks run on the provider's threads, so the list is read under the mutex;
        // exchange hands it over and leaves it empty.
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(events_, {});
    }

    /// Deletes the notification element as the application and waits for the answer.
    std::string deleteNotification(const std::string& application, const std::string& element) {
        // Blocks until the answer comes; the tables use it for deletions that are refused.
        return text.text(
            as(application).call(&Skeleton::deleteNotificationsElementByKey, text.key(element), servicetypes::ExtParams{}).get().answer);
    }

    /// Deletes the notification element as the application; the core switches it off.
    std::string deleteSwitchedOff(const std::string& application, const std::string& element) {
        // An accepted deletion adds two trace lines. The first new one holds "tx=", and its number
        // is passed to processResponseDeleteRequest. For "... tx=12 ...", stoul reads 12; only
        // after that does the pending answer complete.
        const auto before = ovq->trace().lines().size();
        auto answer = as(application).call(&Skeleton::deleteNotificationsElementByKey, text.key(element), servicetypes::ExtParams{});
        EXPECT_TRUE(ovq->trace().waitForCount(before + 2));
        const auto line = ovq->trace().lines().at(before);
        delegate.processResponseDeleteRequest(std::stoul(line.substr(line.find("tx=") + 3)), false);
        return text.text(answer.get().answer);
    }

    /// Writes a presentation state into the element, as the trigger module does for the core.
    std::string presentationState(const std::string& element, tn::PresentationStates_t state) {
        // Writes the state through the provider's updater, bypassing every client method. The
        // answer is the updater's result code as text, and the events come from this update.
        auto target = provider.getNotifications().getByKey(ovq::fromKey(text.key(element))).elements.at(0);
        auto updater = provider.getNotifications().prepareUpdater(target);
        return std::to_string(updater.setPresentationState(state).apply().code);
    }

    // One table row: a label for SCOPED_TRACE, the call that returns the answer text, the expected
    // answer, and the events the call should cause.
    struct Step {
        const char* what;
        std::function<std::string(Service&)> call;
        std::string answer;
        Lines events;
        /// The lists come in the order of the elements' keys, which are random.
        bool inKeyOrder = false;
    };

    // Events are taken after each step, so every step is checked only against what happened since
    // the step before. With inKeyOrder, both sides are sorted inside their lists before they are
    // compared.
    void run(const std::vector<Step>& steps) {
        for (const auto& step : steps) {
            SCOPED_TRACE(step.what);
            const auto order = [&](const std::string& text) { return step.inKeyOrder ? sortedLists(text) : text; };
            EXPECT_EQ(order(step.answer), order(step.call(*this)));
            auto events = takeEvents();
            for (auto& event : events) {
                event = order(event);
            }
            auto expected = step.events;
            for (auto& event : expected) {
                event = order(event);
            }
            EXPECT_EQ(expected, events);
        }
    }

    /// The items of each [...] list sorted.
    static std::string sortedLists(const std::string& text) {
        // Copies text outside brackets unchanged. Inside a bracket pair, items are split at spaces
        // outside parentheses, so "N1(Tavik|1 state=0)" stays one item. For example, "[N2(Route|7
        // state=0) N1(Tavik|1 state=0)]" becomes "[N1(Tavik|1 state=0) N2(Route|7 state=0)]". An
        // empty "[]" gives the single item "" and stays "[]".
        std::string result;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '[') {
                result += text[i];
                continue;
            }
            const auto end = text.find(']', i);
            Lines items{""};
            int depth = 0;
            for (std::size_t j = i + 1; j < end; ++j) {
                // Parentheses raise and lower the depth, so only top-level spaces split items.
                depth += text[j] == '(' ? 1 : text[j] == ')' ? -1 : 0;
                if (text[j] == ' ' && depth == 0) {
                    items.emplace_back();
                } else {
                    items.back() += text[j];
                }
            }
            std::sort(items.begin(), items.end());
            result += "[";
            for (std::size_t k = 0; k < items.size(); ++k) {
                result += (k > 0 ? " " : "") + items[k];
            }
            result += "]";
            // The loop's ++i then moves past the closing ']'.
            i = end;
        }
        return result;
    }

    ara::log::LogCapture capture;
    ::testing::NiceMock<testing::MockOvqLogger> ovqLogger;
    ProviderDelegate delegate;
    // A fresh provider for each test, created under the test's instance name.
    tn::provider::TriggerNotificationProvider provider =
        ovq::Ovq::getInstance().getProviderFactory<ovq::kDefaultThreadModel>().createServiceInstance<tn::TriggerNotification>(
            ovqLogger, instanceName());
    // The fake takes the place of the trigger module behind the delegate; it records its calls in
    // a trace and runs on a manual clock.
    std::shared_ptr<testing::FakeOVQInput> ovq = std::make_shared<testing::FakeOVQInput>(
        delegate, provider, std::make_shared<tq::testing::ManualTimerManager>());
    // Prints answers and events as short texts, and maps keys and ids to names such as N1 or S1 so
    // that later steps can refer to them.
    testing::ServiceText text;

private:
    template <class Payload>
    void observe(const std::string& resource) {
        const auto record = [this](const std::string& name) {
            return std::function<void(const Payload&)>([this, name](const Payload& sample) {
                const auto line = text.eventText(name, sample);
                std::lock_guard<std::mutex> lock(mutex_);
                events_.push_back(line);
            });
        };
        auto client = as("");
        // Notifications and Parameters have separate event members, chosen here at compile time by
        // the payload type.
        if constexpr (std::is_same_v<Payload, servicetypes::NotificationsEvent>) {
            client.subscribe(&Skeleton::NotificationsMulticast, record(resource + "Multicast"));
            client.subscribe(&Skeleton::NotificationsUnicast1, record(resource + "Unicast1"));
            client.subscribe(&Skeleton::NotificationsUnicast2, record(resource + "Unicast2"));
        } else {
            client.subscribe(&Skeleton::ParametersMulticast, record(resource + "Multicast"));
            client.subscribe(&Skeleton::ParametersUnicast1, record(resource + "Unicast1"));
            client.subscribe(&Skeleton::ParametersUnicast2, record(resource + "Unicast2"));
        }
    }

    // Guards events_ between the event callbacks and takeEvents.
    std::mutex mutex_;
    Lines events_;
};

// The resource-wide subscription receives a multicast of the whole list after each creation and
// deletion. A duplicate while the first is unfinished gets 409, and so does a source without a
// trigger key. Creating for another source gets 403, as does an unknown caller. Element-wide
// subscriptions get groups 1 and 2 and are notified of a state change by unicast. After
// unsubscribing, a creation is no longer announced.
TEST_F(Service, Notifications) {
    run({
        {"resource-wide subscription",
         [](Service& s) { return s.call("Tavik", &Skeleton::subscribeNotifications, s.text.named("C1"), s.text.named("S1")); },
         "status=0 sub=S1 group=0", {}},
        {"create Tavik|1 as Tavik",
         [](Service& s) { return s.call("Tavik", &Skeleton::createNotificationsElement, notification("Tavik", 1)); },
         "status=0 key=N1", {"NotificationsMulticast [N1(Tavik|1 state=0)]"}},
        {"the same again while it is not finished",
         [](Service& s) { return s.call("Tavik", &Skeleton::createNotificationsElement, notification("Tavik", 1)); },
         "status=409", {}},
        {"a source that is not the caller's",
         [](Service& s) { return s.call("Route", &Skeleton::createNotificationsElement, notification("Tavik", 2)); },
         "status=403", {}},
        {"a caller the platform does not know",
         [](Service& s) { return s.call("", &Skeleton::createNotificationsElement, notification("", 2)); },
         "status=403", {}},
        {"a reference without its key",
         [](Service& s) {
             auto request = notification("Tavik", 2);
             // A reference whose key is empty is answered 409.
             request.parameter = std::vector<servicetypes::parametersReference>{{std::uint16_t{0x6059}, std::uint16_t{1}, std::uint16_t{1}, std::nullopt}};
             return s.call("Tavik", &Skeleton::createNotificationsElement, request);
         },
         "status=409", {}},
        {"no trigger key",
         [](Service& s) { return s.call("Tavik", &Skeleton::createNotificationsElement, notification("Tavik", 3)); },
         "status=409", {}},
        {"create Route|7 as Route",
         [](Service& s) { return s.call("Route", &Skeleton::createNotificationsElement, notification("Route", 7)); },
         "status=0 key=N2", {"NotificationsMulticast [N1(Tavik|1 state=0) N2(Route|7 state=0)]"}, true},
        {"get all",
         [](Service& s) { return s.call("", &Skeleton::getNotificationsElements); },
         "status=0 [N1(Tavik|1 state=0) N2(Route|7 state=0)]", {}, true},
        {"get by key",
         [](Service& s) { return s.call("", &Skeleton::getNotificationsElementByKey, s.text.key("N2")); },
         "status=0 [N2(Route|7 state=0)]", {}},
        {"get by keys, one twice",
         [](Service& s) { return s.call("", &Skeleton::getNotificationsElementsByKeys, std::vector<servicetypes::Key>{s.text.key("N2"), s.text.key("N1"), s.text.key("N2")}); },
         "status=0 [N2(Route|7 state=0) N1(Tavik|1 state=0) N2(Route|7 state=0)]", {}},
        {"get by keys, one unknown",
         [](Service& s) { return s.call("", &Skeleton::getNotificationsElementsByKeys, std::vector<servicetypes::Key>{s.text.key("N1"), s.text.named("X")}); },
         "status=404 []", {}},
        {"get by name: notification elements have none",
         [](Service& s) { return s.call("", &Skeleton::getNotificationsElementByName, std::string("Tavik")); },
         "status=404 []", {}},
        {"expanded get of all",
         [](Service& s) { return s.call("", &Skeleton::getNotificationsExpandedElements); },
         "status=0 notifications=[N1(Tavik|1 state=0) N2(Route|7 state=0)] parameters=[]", {}, true},
        {"expanded get by name",
         [](Service& s) { return s.call("", &Skeleton::getNotificationsExpandedElementByName, std::string("Tavik")); },
         "status=404 notifications=[] parameters=[]", {}},
        {"expanded get by keys",
         [](Service& s) { return s.call("", &Skeleton::getNotificationsExpandedElementsByKeys, std::vector<servicetypes::Key>{s.text.key("N2")}); },
         "status=0 notifications=[N2(Route|7 state=0)] parameters=[]", {}},
        {"expanded get by an unknown key",
         [](Service& s) { return s.call("", &Skeleton::getNotificationsExpandedElementByKey, s.text.named("X")); },
         "status=404 notifications=[] parameters=[]", {}},
        {"element-wide subscription",
         [](Service& s) { return s.call("", &Skeleton::subscribeNotificationsByKey, s.text.named("C1"), s.text.named("S2"), s.text.key("N1")); },
         "status=0 sub=S2 group=1", {}},
        {"element-wide subscription of another client",
         [](Service& s) { return s.call("", &Skeleton::subscribeNotificationsByKey, s.text.named("C2"), s.text.named("S3"), s.text.key("N1")); },
         "status=0 sub=S3 group=2", {}},
        {"element-wide subscription of an unknown element",
         [](Service& s) { return s.call("", &Skeleton::subscribeNotificationsByKey, s.text.named("C1"), s.text.named("S4"), s.text.named("X")); },
         "status=65535", {}},
        {"the core reports the presentation started",
         [](Service& s) { return s.presentationState("N1", tn::PresentationStates_t::started); },
         "0", {"NotificationsUnicast1 sub=S2 [N1(Tavik|1 state=1)]", "NotificationsUnicast2 sub=S3 [N1(Tavik|1 state=1)]"}},
        {"set: a client never changes a notification element",
         [](Service& s) { return s.call("Tavik", &Skeleton::setNotificationsElement, s.text.key("N1"), servicetypes::NotificationsSet{}); },
         "403", {}},
        {"undefine: nor clears one",
         [](Service& s) { return s.call("Tavik", &Skeleton::undefineNotificationsElement, s.text.key("N1"), servicetypes::NotificationsUndefine{}); },
         "403", {}},
        {"delete another application's element",
         [](Service& s) { return s.deleteNotification("Route", "N1"); },
         "403", {}},
        {"delete an unknown element",
         [](Service& s) { return s.deleteNotification("Tavik", "X"); },
         "409", {}},
        {"delete its own element: answered once the core switched it off",
         [](Service& s) { return s.deleteSwitchedOff("Tavik", "N1"); },
         "0", {"NotificationsMulticast [N2(Route|7 state=0)]"}},
        {"unsubscribe: every record of the subscription",
         [](Service& s) { return s.call("", &Skeleton::unsubscribeNotifications, s.text.named("C1"), s.text.named("S1")); },
         "2", {}},
        {"unsubscribe again",
         [](Service& s) { return s.call("", &Skeleton::unsubscribeNotifications, s.text.named("C1"), s.text.named("S1")); },
         "65535", {}},
        {"a creation is no longer announced",
         [](Service& s) { return s.call("Tavik", &Skeleton::createNotificationsElement, notification("Tavik", 2)); },
         "status=0 key=N3", {}},
    });
}

// Two applications may create parameters with the same name, and a lookup by name finds both.
// Changes to another application's parameter get 403, and unknown ones 404. A referenced parameter
// is refused deletion with 409 until its notification is switched off. Deleting an element also
// ends the element-wide subscription on it.
TEST_F(Service, Parameters) {
    run({
        {"resource-wide subscription",
         [](Service& s) { return s.call("", &Skeleton::subscribeParameters, s.text.named("C1"), s.text.named("S1")); },
         "status=0 sub=S1 group=0", {}},
        {"create with a name, a distance and a unit",
         [](Service& s) {
             // The distance and its unit are set, and speed is left empty.
             servicetypes::ParametersCreate request;
             request.name = "distance";
             request.distanceValue = 5;
             request.distanceUnit = servicetypes::DT_TriggerNotification_parameters_distanceUnit::m;
             return s.createParameter("Tavik", request);
         },
         "status=0 key=P1", {"ParametersMulticast [P1(distance distanceValue=5 distanceUnit=2)]"}},
        {"create with only a name, as another application",
         [](Service& s) {
             servicetypes::ParametersCreate request;
             request.name = "distance";
             return s.createParameter("Route", request);
         },
         "status=0 key=P2", {"ParametersMulticast [P1(distance distanceValue=5 distanceUnit=2) P2(distance)]"}, true},
        {"get by name finds both",
         [](Service& s) { return s.call("", &Skeleton::getParametersElementByName, std::string("distance")); },
         "status=0 [P1(distance distanceValue=5 distanceUnit=2) P2(distance)]", {}, true},
        {"get by a name nothing has",
         [](Service& s) { return s.call("", &Skeleton::getParametersElementByName, std::string("speed")); },
         "status=404 []", {}},
        {"get by key",
         [](Service& s) { return s.call("", &Skeleton::getParametersElementByKey, s.text.key("P2")); },
         "status=0 [P2(distance)]", {}},
        {"get all",
         [](Service& s) { return s.call("", &Skeleton::getParametersElements); },
         "status=0 [P1(distance distanceValue=5 distanceUnit=2) P2(distance)]", {}, true},
        {"get by keys",
         [](Service& s) { return s.call("", &Skeleton::getParametersElementsByKeys, std::vector<servicetypes::Key>{s.text.key("P2"), s.text.key("P1")}); },
         "status=0 [P2(distance) P1(distance distanceValue=5 distanceUnit=2)]", {}},
        {"expanded get of all",
         [](Service& s) { return s.call("", &Skeleton::getParametersExpandedElements); },
         "status=0 parameters=[P1(distance distanceValue=5 distanceUnit=2) P2(distance)]", {}, true},
        {"expanded get by name",
         [](Service& s) { return s.call("", &Skeleton::getParametersExpandedElementByName, std::string("speed")); },
         "status=404 parameters=[]", {}},
        {"expanded get by keys, one unknown",
         [](Service& s) { return s.call("", &Skeleton::getParametersExpandedElementsByKeys, std::vector<servicetypes::Key>{s.text.key("P2"), s.text.named("X")}); },
         "status=404 parameters=[]", {}},
        {"expanded get by key",
         [](Service& s) { return s.call("", &Skeleton::getParametersExpandedElementByKey, s.text.key("P2")); },
         "status=0 parameters=[P2(distance)]", {}},
        {"element-wide subscription",
         [](Service& s) { return s.call("", &Skeleton::subscribeParametersByKey, s.text.named("C1"), s.text.named("S2"), s.text.key("P1")); },
         "status=0 sub=S2 group=1", {}},
        {"set another application's parameter",
         [](Service& s) {
             // Route tries to change Tavik's P1.
             servicetypes::ParametersSet request;
             request.speedValue = 1.5f;
             return s.call("Route", &Skeleton::setParametersElement, s.text.key("P1"), request);
         },
         "403", {}},
        {"set an unknown parameter",
         [](Service& s) { return s.call("Tavik", &Skeleton::setParametersElement, s.text.named("X"), servicetypes::ParametersSet{}); },
         "404", {}},
        {"set its own parameter",
         [](Service& s) {
             servicetypes::ParametersSet request;
             request.speedValue = 1.5f;
             request.speedUnit = servicetypes::DT_TriggerNotification_parameters_speedUnit::meterPerSecond;
             return s.call("Tavik", &Skeleton::setParametersElement, s.text.key("P1"), request);
         },
         "0", {"ParametersUnicast1 sub=S2 [P1(distance distanceValue=5 distanceUnit=2 speedValue=1.5 speedUnit=2)]"}},
        {"undefine the distance; the name and position flags change nothing",
         [](Service& s) {
             // The answer shows only the distance and its unit removed, although the name is
             // flagged too.
             servicetypes::ParametersUndefine request;
             request.name = true;
             request.distanceValue = true;
             request.distanceUnit = true;
             request.speedUnit = false;
             return s.call("Tavik", &Skeleton::undefineParametersElement, s.text.key("P1"), request);
         },
         "0", {"ParametersUnicast1 sub=S2 [P1(distance speedValue=1.5 speedUnit=2)]"}},
        {"a notification references P1",
         [](Service& s) { return s.call("Tavik", &Skeleton::createNotificationsElement, notification("Tavik", 1, {reference(s.text.key("P1"))})); },
         "status=0 key=N1", {}},
        {"expanded notification get brings the parameter along",
         [](Service& s) { return s.call("", &Skeleton::getNotificationsExpandedElementByKey, s.text.key("N1")); },
         "status=0 notifications=[N1(Tavik|1 state=0 parameters=P1)] parameters=[P1(distance speedValue=1.5 speedUnit=2)]", {}},
        {"delete a referenced parameter",
         [](Service& s) { return s.call("Tavik", &Skeleton::deleteParametersElementByKey, s.text.key("P1")); },
         "409", {}},
        {"delete another application's parameter",
         [](Service& s) { return s.call("Tavik", &Skeleton::deleteParametersElementByKey, s.text.key("P2")); },
         "403", {}},
        {"delete its own unreferenced parameter",
         [](Service& s) { return s.call("Route", &Skeleton::deleteParametersElementByKey, s.text.key("P2")); },
         "0", {"ParametersMulticast [P1(distance speedValue=1.5 speedUnit=2)]"}},
        {"delete an unknown parameter",
         [](Service& s) { return s.call("Tavik", &Skeleton::deleteParametersElementByKey, s.text.named("X")); },
         "404", {}},
        {"once the notification is gone, the parameter can go",
         [](Service& s) {
             // The switch-off's own answer is dropped; the step checks the parameter deletion that
             // follows it.
             s.deleteSwitchedOff("Tavik", "N1");
             return s.call("Tavik", &Skeleton::deleteParametersElementByKey, s.text.key("P1"));
         },
         "0", {"ParametersMulticast []"}},
        {"unsubscribe the resource-wide subscription",
         [](Service& s) { return s.call("", &Skeleton::unsubscribeParameters, s.text.named("C1"), s.text.named("S1")); },
         "2", {}},
        {"the element-wide one went with its element",
         [](Service& s) { return s.call("", &Skeleton::unsubscribeParameters, s.text.named("C1"), s.text.named("S2")); },
         "65535", {}},
    });
}

// Every Watchdogs method is refused: changes and lookups with 403 in the form of their answer, and
// subscriptions with 65535.
TEST_F(Service, TheWatchdogsResourceIsNotServed) {
    const auto key = text.named("K");
    auto client = as("Tavik");
    EXPECT_EQ("status=403", text.text(client.call(&Skeleton::createWatchdogsElement, servicetypes::WatchdogsCreate{}, none).get().answer));
    // The calls in the braced list are made in order, before the loop checks their answers.
    for (const auto status : {client.call(&Skeleton::deleteWatchdogsElementByKey, key, none).get().answer,
                              client.call(&Skeleton::setWatchdogsElement, key, servicetypes::WatchdogsSet{}, none).get().answer,
                              client.call(&Skeleton::undefineWatchdogsElement, key, servicetypes::WatchdogsUndefine{}, none).get().answer}) {
        EXPECT_EQ(403, status);
    }
    for (const auto& answer : {client.call(&Skeleton::getWatchdogsElementByKey, key, none).get().answer,
                               client.call(&Skeleton::getWatchdogsElementByName, std::string("w"), none).get().answer,
                               client.call(&Skeleton::getWatchdogsElements, none).get().answer,
                               client.call(&Skeleton::getWatchdogsElementsByKeys, std::vector<servicetypes::Key>{key}, none).get().answer}) {
        EXPECT_EQ("status=403", text.text(answer));
    }
    for (const auto& answer : {client.call(&Skeleton::getWatchdogsExpandedElementByKey, key, none).get().answer,
                               client.call(&Skeleton::getWatchdogsExpandedElementByName, std::string("w"), none).get().answer,
                               client.call(&Skeleton::getWatchdogsExpandedElements, none).get().answer,
                               client.call(&Skeleton::getWatchdogsExpandedElementsByKeys, std::vector<servicetypes::Key>{key}, none).get().answer}) {
        EXPECT_EQ("status=403", text.text(answer));
    }
    EXPECT_EQ("status=65535", text.text(client.call(&Skeleton::subscribeWatchdogs, key, key, none).get().answer));
    EXPECT_EQ("status=65535", text.text(client.call(&Skeleton::subscribeWatchdogsByKey, key, key, key, none).get().answer));
    EXPECT_EQ(65535, client.call(&Skeleton::unsubscribeWatchdogs, key, key, none).get().answer);
}

// Element-wide subscriptions are numbered 1 to 10, one per client, and the eleventh is refused
// while all ten are taken.
TEST_F(Service, EleventhClientGetsNoEventGroupWhileAllTenAreInUse) {
    const auto element = text.text(as("Tavik").call(&Skeleton::createNotificationsElement, notification("Tavik", 1), none).get().answer);
    ASSERT_EQ("status=0 key=N1", element);
    for (int client = 1; client <= 10; ++client) {
        const auto name = std::to_string(client);
        EXPECT_EQ("status=0 sub=S" + name + " group=" + name,
                  text.text(as("").call(&Skeleton::subscribeNotificationsByKey, text.named("C" + name),
                                        text.named("S" + name), text.key("N1"), none).get().answer));
    }
    EXPECT_EQ("status=65535", text.text(as("").call(&Skeleton::subscribeNotificationsByKey, text.named("C11"),
                                                    text.named("S11"), text.key("N1"), none).get().answer));
}

// Without the provider (its module re-initialised it away) every method that needs it answers
// 500 in the form of its answer; an exception answers 500 with nothing else.
TEST(ServiceWithoutProvider, AnswersEveryMethodWith500InItsForm) {
    const auto name = instanceName();
    // The skeleton is offered with no provider behind it.
    auto skeleton = std::make_shared<tn::provider::SkeletonDelegate>(ara::com::InstanceIdentifier(name),
                                                                     ara::com::MethodCallProcessingMode::kEventSingleThread);
    skeleton->OfferService();
    Client client(Skeleton::kServiceName, ara::com::InstanceIdentifier(name), "Tavik");
    testing::ServiceText text;
    const auto key = text.named("K");
    EXPECT_EQ("status=500", text.text(client.call(&Skeleton::createNotificationsElement, notification("Tavik", 1), none).get().answer));
    EXPECT_EQ(500, client.call(&Skeleton::deleteNotificationsElementByKey, key, none).get().answer);
    EXPECT_EQ(500, client.call(&Skeleton::setParametersElement, key, servicetypes::ParametersSet{}, none).get().answer);
    EXPECT_EQ("status=500 []", text.text(client.call(&Skeleton::getParametersElements, none).get().answer));
    EXPECT_EQ("status=500 notifications=[] parameters=[]",
              text.text(client.call(&Skeleton::getNotificationsExpandedElements, none).get().answer));
    EXPECT_EQ("status=500 parameters=[]", text.text(client.call(&Skeleton::getParametersExpandedElements, none).get().answer));
    EXPECT_EQ("status=65535", text.text(client.call(&Skeleton::subscribeNotifications, key, key, none).get().answer));
    EXPECT_EQ(65535, client.call(&Skeleton::unsubscribeParameters, key, key, none).get().answer);
    // A notification element is never changed by a client, so setNotificationsElement is refused
    // with 403 even here.
    EXPECT_EQ(403, client.call(&Skeleton::setNotificationsElement, key, servicetypes::NotificationsSet{}, none).get().answer);
    skeleton->StopOfferService();
}

/// The service offered on a provider whose handlers and validators are mocks.
class ServiceWithFailingHandler : public ::testing::Test {
protected:
    // The mocks replace the handlers and validators before the provider starts.
    ServiceWithFailingHandler() {
        provider.getNotifications().setResourceHandler(notificationsHandler);
        provider.getNotifications().setResourceSubscriptionValidator(notificationsValidator);
        provider.getParameters().setResourceHandler(parametersHandler);
        provider.getParameters().setResourceSubscriptionValidator(parametersValidator);
        provider.start();
    }
    ~ServiceWithFailingHandler() override { provider.stop(); }

    /// A future that fails as a broken handler's does.
    template <class Value>
    static ara::core::Future<Value> failing() {
        // The returned future holds an exception instead of a value.
        ara::core::Promise<Value> promise;
        promise.set_exception(std::make_exception_ptr(std::runtime_error("handler failed")));
        return promise.get_future();
    }

    ::testing::NiceMock<testing::MockOvqLogger> logger;
    tn::TriggerNotification::ProviderType provider =
        ovq::Ovq::getInstance().getProviderFactory<ovq::kDefaultThreadModel>().createServiceInstance<tn::TriggerNotification>(
            logger, instanceName());
    ::testing::NiceMock<testing::MockNotificationsHandler> notificationsHandler;
    ::testing::NiceMock<testing::MockParametersHandler> parametersHandler;
    testing::MockNotificationsSubscriptionValidator notificationsValidator;
    testing::MockParametersSubscriptionValidator parametersValidator;
    testing::ServiceText text;
};

TEST_F(ServiceWithFailingHandler, AnswersAnExceptionWith500Alone) {
    // A failed handler future is answered "status=500" with no element list.
    EXPECT_CALL(parametersHandler, handleGetRequest(::testing::_)).WillOnce([](tn::provider::ParametersCache&) {
        return failing<tn::provider::IParametersHandler::CacheResult>();
    });
    Client client(Skeleton::kServiceName, ara::com::InstanceIdentifier(instanceName()));
    EXPECT_EQ("status=500", text.text(client.call(&Skeleton::getParametersElements, none).get().answer));
}

// A subscription whose handling fails is refused as every refused one is: 65535, no key, no group.
TEST_F(ServiceWithFailingHandler, AnswersAFailedSubscriptionWith65535) {
    // Any call, whatever its arguments, returns a failed subscription status.
    const auto refuse = [](auto&&...) { return failing<ovq::SubscriptionStatus>(); };
    EXPECT_CALL(notificationsValidator, validateSubscription(::testing::_)).WillOnce(refuse);
    EXPECT_CALL(parametersValidator, validateSubscription(::testing::_, ::testing::_)).WillOnce(refuse);
    Client client(Skeleton::kServiceName, ara::com::InstanceIdentifier(instanceName()));
    const auto key = text.named("K");
    EXPECT_EQ("status=65535", text.text(client.call(&Skeleton::subscribeNotifications, key, key, none).get().answer));
    EXPECT_EQ("status=65535",
              text.text(client.call(&Skeleton::subscribeParametersByKey, key, key, key, none).get().answer));
    // Nothing was recorded: there is nothing to unsubscribe.
    EXPECT_EQ(65535, client.call(&Skeleton::unsubscribeNotifications, key, key, none).get().answer);
}

}  // namespace
}  // namespace qev
