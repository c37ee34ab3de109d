/*
 * Tests ProviderDelegate as the handler and subscription validator of both caches of a real
 * provider. The trigger module is played by a FakeOVQInput that writes a trace line for each
 * request and runs time-outs on a manual clock. A notification creation asks the module to create
 * its trigger, and parameter references lead to delayed checks. A deletion waits for the module's
 * answer or a 10000 ms time-out. Parameters that nothing references are deleted by their check.
 * Caps bound the elements, pending deletions and outstanding checks.
 */
#include "TriggerNotificationModule/ProviderDelegate.h"

#include "TriggerNotificationModule/provider/Notification.h"
#include "TriggerNotificationModule/provider/NotificationsInitializer.h"
#include "TriggerNotificationModule/provider/NotificationsRemover.h"
#include "TriggerNotificationModule/provider/NotificationsUpdater.h"
#include "TriggerNotificationModule/provider/Ovq.h"
#include "TriggerNotificationModule/provider/Parameter.h"
#include "TriggerNotificationModule/provider/ParametersInitializer.h"
#include "TriggerNotificationModule/provider/ParametersRemover.h"
#include "TriggerNotificationModule/provider/ParametersUpdater.h"
#include "TriggerNotificationModule/provider/ServiceIdentity.h"
#include "TriggerNotificationModule/provider/TriggerNotification.h"
#include "test/ClientRequests.h"
#include "testsupport/FakeOVQInput.h"

#include <ara/log/LogCapture.h>
#include <qev/testing/ProviderMocks.h>
#include <tq/testing/TestLogging.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qev {
namespace {

namespace dt = kpx::services::ovq::internal::datatypes;
namespace tn = kpx::services::ovq::triggernotification;
using dt::UUID;
using Reference = OVQInput::ParameterReference;
using testing::parameterReference;
using DeleteOutput = ProviderDelegate::DeleteOutput;
using std::chrono::milliseconds;

// Trigger ids registered for the two client names. Trace lines print them in hex, so "create
// 0xa642" names TAVIK_ID.
constexpr std::uint32_t TAVIK_ID = 0xA642;
constexpr std::uint32_t ROUTE_ID = 0xA05A;

/// The delegate on a provider of its own, with the trigger module played by a FakeOVQInput on a
/// manual clock.
class Delegate : public ::testing::Test {
protected:
    // The trigger keys and the OVQ input are set before serve, which installs the delegate as
    // handler and validator on both caches.
    Delegate() {
        ovq->addTriggerKey("Tavik", 1, TAVIK_ID);
        ovq->addTriggerKey("Route", 7, ROUTE_ID);
        delegate.setLogger(tq::testing::makeLogger("TRIG"));
        delegate.setOvqInput(ovq);
        delegate.serve(notifications(), parameters());
    }

    tn::provider::NotificationsCache& notifications() { return provider.getNotifications(); }
    tn::provider::ParametersCache& parameters() { return provider.getParameters(); }

    /// A creation as the service surface prepares it.
    dt::KeyResult<tn::provider::NotificationsCache> createNotification(const std::string& client,
                                                                        std::uint32_t internalId,
                                                                        std::vector<Reference> references = {}) {
        return testing::createNotification(delegate, notifications(), client, internalId, std::move(references));
    }
    // Fails the test if the creation was refused but still returns a default UUID, so the rest of
    // the test can run.
    UUID createdNotification(const std::string& client, std::uint32_t internalId,
                             std::vector<Reference> references = {}) {
        const auto created = createNotification(client, internalId, std::move(references));
        EXPECT_EQ(0, created.code);
        return created.key.value_or(UUID());
    }
    dt::KeyResult<tn::provider::ParametersCache> createParameter(const std::string& name) {
        return testing::createParameter(delegate, parameters(), name);
    }
    UUID createdParameter(const std::string& name) {
        const auto created = createParameter(name);
        EXPECT_EQ(0, created.code);
        return created.key.value_or(UUID());
    }
    ara::core::Future<DeleteOutput> deleteNotification(std::vector<UUID> keys) {
        return testing::deleteNotification(delegate, notifications(), std::move(keys));
    }
    // Parameter deletion answers through its returned future, so only the code is kept.
    std::uint16_t deleteParameter(std::vector<UUID> keys) {
        return delegate.handleDeleteRequest(parameters(), parameters().prepareRemover(keys)).get().code;
    }
    // The set goes through the delegate, not through updater.apply, so the delegate's checks and
    // its trace line apply.
    std::uint16_t setParameter(const UUID& key, float speed) {
        auto target = parameters().getByKey(key).elements.at(0);
        auto updater = parameters().prepareUpdater(target);
        updater.setSpeedValue(speed);
        return delegate.handleSetRequest(parameters(), updater).get().code;
    }
    // Finishing is applied directly on the cache, because the delegate refuses client changes to
    // notifications with 403.
    void finish(const UUID& key) {
        auto target = notifications().getByKey(key).elements.at(0);
        auto updater = notifications().prepareUpdater(target);
        ASSERT_EQ(0, updater.setPresentationState(tn::PresentationStates_t::finished).apply().code);
    }
    bool stored(const UUID& key) { return notifications().getByKey(key).code == 0; }
    bool storedParameter(const UUID& key) { return parameters().getByKey(key).code == 0; }
    /// The transaction id that the trace line starting with `head` carries.
    tq::TransactionId txOf(const std::string& head) {
        // rfind with position 0 matches only at the start of the line, so this finds the first
        // line with that prefix. stoul reads the digits after "tx=", so "delete Tavik|1 tx=2"
        // gives 2.
        for (const auto& line : ovq->trace().lines()) {
            if (line.rfind(head, 0) == 0) {
                return static_cast<tq::TransactionId>(std::stoul(line.substr(line.find("tx=") + 3)));
            }
        }
        ADD_FAILURE() << "no " << head;
        return 0;
    }
    // Moving the manual clock forward fires every timer that falls due within the step.
    void advance(std::uint32_t ms) { ovq->timers().advance(milliseconds(ms)); }
    bool logged(const std::string& text) const { return capture.contains(text); }

    ara::log::LogCapture capture;
    ::testing::NiceMock<testing::MockOvqLogger> ovqLogger;
    ProviderDelegate delegate;
    tn::provider::TriggerNotificationProvider provider =
        dt::Ovq::getInstance().getProviderFactory<dt::kDefaultThreadModel>().createServiceInstance<tn::TriggerNotification>(
            ovqLogger, "DelegateTest");
    // Declared after delegate and provider, because its constructor takes both. Resetting this
    // pointer is enough for the delegate to lose the trigger module, as the 500 test shows.
    std::shared_ptr<testing::FakeOVQInput> ovq = std::make_shared<testing::FakeOVQInput>(
        delegate, provider, std::make_shared<tq::testing::ManualTimerManager>());
};

TEST_F(Delegate, BindsItselfToBothCaches) {
    // serve installed the same delegate as both hooks of both caches.
    EXPECT_EQ(&delegate, notifications().handler());
    EXPECT_EQ(&delegate, notifications().validator());
    EXPECT_EQ(&delegate, parameters().handler());
    EXPECT_EQ(&delegate, parameters().validator());
}

// Creating the parameter schedules its 10000 ms reference check first. Each notification then
// traces "create" with its trigger id, with "references=1" added for one parameter reference.
TEST_F(Delegate, CreatesANotificationElementThenHandsItToTheCore) {
    const auto parameter = createdParameter("distance");
    const auto plain = createdNotification("Tavik", 1);
    const auto withParameter = createdNotification("Route", 7, {parameterReference(parameter)});
    EXPECT_NE(plain, withParameter);
    const auto element = notifications().getByKey(plain).elements.at(0);
    EXPECT_EQ("Tavik", element->clientId());
    EXPECT_EQ(1u, element->internalNotificationId());
    EXPECT_EQ((std::vector<std::string>{"parameterCheck 10000 " + dt::ToString(parameter) + ";", "create 0xa642",
                                        "create 0xa05a references=1"}),
              ovq->trace().lines());
}

TEST_F(Delegate, RefusesACreationThatConflictsOrNamesNothing) {
    const auto first = createdNotification("Tavik", 1);
    struct Case {
        const char* name;
        std::string client;
        std::uint32_t internalId;
        std::vector<Reference> references;
        std::string warning;
    };
    // The third case references the first notification's key, which is no parameter, so the
    // reference is invalid.
    const Case cases[] = {
        {"same client and notification, not finished", "Tavik", 1, {},
         "The notification with source Tavikand internalNotificationId 1 already exists (PresentationStates != "
         "finished)"},
        {"no trigger key", "Tavik", 2, {}, "ProviderDelegate Notification: Create Request rejected, unknown Notification"},
        {"a reference to no parameter", "Route", 7, {parameterReference(first)},
         "ProviderDelegate Notification: Create Request rejected, invalid Parameter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto refused = createNotification(c.client, c.internalId, c.references);
        // Every refusal is 409 with no key and its own warning. Only the first creation ever
        // reached the trigger module.
        EXPECT_EQ(409, refused.code);
        EXPECT_FALSE(refused.key.has_value());
        EXPECT_TRUE(logged(c.warning));
    }
    EXPECT_EQ(1u, notifications().getElements().elements.size());
    EXPECT_EQ(std::vector<std::string>{"create 0xa642"}, ovq->trace().lines());
}

TEST_F(Delegate, AFinishedElementIsReplacedAndItsDeletionQueuedBeforeTheNewCreation) {
    const auto parameter = createdParameter("distance");
    const auto old = createdNotification("Tavik", 1, {parameterReference(parameter)});
    finish(old);
    ovq->trace().clear();

    // Trace: the old element's deletion is sent first, then the parameter check its removal
    // schedules, then the new creation. The old element is removed at once, without waiting for an
    // answer.
    const auto replacement = createdNotification("Tavik", 1, {parameterReference(parameter)});
    EXPECT_NE(old, replacement);
    EXPECT_FALSE(stored(old));
    EXPECT_TRUE(stored(replacement));
    EXPECT_EQ((std::vector<std::string>{"delete Tavik|1 tx=2", "parameterCheck 10000 " + dt::ToString(parameter) + ";",
                                        "create 0xa642 references=1"}),
              ovq->trace().lines());
    // Nothing waits for the old element's deletion: no time-out runs for it.
    advance(10000);
    // The parameter survives its check because the replacement still references it.
    EXPECT_TRUE(storedParameter(parameter));
    EXPECT_FALSE(logged("ProviderDelegate: processResponseDeleteRequest Timeout"));
}

TEST_F(Delegate, ADeletionWaitsForTheCoreAndIsAnsweredWhenItSwitchesTheNotificationOff) {
    const auto parameter = createdParameter("distance");
    const auto key = createdNotification("Tavik", 1, {parameterReference(parameter)});
    // The answer stays pending and the element stays stored until the module answers. Sending the
    // deletion also registers a 10000 ms time-out for that transaction and trigger id.
    auto answer = deleteNotification({key});
    EXPECT_FALSE(answer.is_ready());
    EXPECT_TRUE(stored(key));
    const auto tx = txOf("delete Tavik|1");
    EXPECT_TRUE(ovq->trace().waitFor("deletionTimeout 10000 tx=" + std::to_string(tx.getValue()) + " 0xa642"));

    // A matching response returns true, answers the deletion with 0 and removes the element. The
    // removal then schedules a check of the parameter it referenced.
    EXPECT_TRUE(delegate.processResponseDeleteRequest(tx, false));
    ASSERT_TRUE(answer.is_ready());
    EXPECT_EQ(0, answer.get().answer);
    EXPECT_FALSE(stored(key));
    EXPECT_EQ("parameterCheck 10000 " + dt::ToString(parameter) + ";", ovq->trace().lines().back());

    // The time-out comes later and finds nothing; the parameter, now unreferenced, goes.
    advance(10000);
    EXPECT_FALSE(logged("ProviderDelegate: processResponseDeleteRequest Timeout"));
    // The transaction is no longer pending, so a second response finds nothing.
    EXPECT_FALSE(delegate.processResponseDeleteRequest(tx, false));
    EXPECT_FALSE(storedParameter(parameter));
}

TEST_F(Delegate, ADeletionTheCoreDoesNotAnswerIsAnswered500After10000Ms) {
    const auto key = createdNotification("Tavik", 1);
    auto answer = deleteNotification({key});
    const auto tx = txOf("delete Tavik|1");
    // The boundary is exact: at 9999 ms the answer is pending, and at 10000 ms it becomes 500, the
    // element stays and a late response is ignored.
    advance(9999);
    EXPECT_FALSE(answer.is_ready());
    advance(1);
    ASSERT_TRUE(answer.is_ready());
    EXPECT_EQ(500, answer.get().answer);
    EXPECT_TRUE(stored(key));
    EXPECT_TRUE(logged("ProviderDelegate: processResponseDeleteRequest Timeout"));
    EXPECT_FALSE(delegate.processResponseDeleteRequest(tx, false));
    EXPECT_TRUE(stored(key));
}

TEST_F(Delegate, ADeletionOfNoSingleStoredElementIsRefusedAtOnce) {
    const auto key = createdNotification("Tavik", 1);
    const auto other = createdNotification("Route", 7);
    ovq->trace().clear();
    // A deletion must name exactly one stored element. Two keys or a default UUID are refused with
    // 409 at once, and nothing reaches the module.
    for (const auto& keys : {std::vector<UUID>{key, other}, std::vector<UUID>{UUID()}}) {
        auto answer = deleteNotification(keys);
        ASSERT_TRUE(answer.is_ready());
        EXPECT_EQ(409, answer.get().answer);
    }
    EXPECT_TRUE(ovq->trace().lines().empty());
}

TEST_F(Delegate, StopAnswersEveryPendingDeletion500AndKeepsTheElements) {
    const auto first = createdNotification("Tavik", 1);
    const auto second = createdNotification("Route", 7);
    auto firstAnswer = deleteNotification({first});
    auto secondAnswer = deleteNotification({second});
    // stop answers each pending deletion with 500, keeps the elements and forgets the
    // transactions, so a later response finds none.
    EXPECT_TRUE(delegate.stop());
    EXPECT_EQ(500, firstAnswer.get().answer);
    EXPECT_EQ(500, secondAnswer.get().answer);
    EXPECT_TRUE(stored(first));
    EXPECT_TRUE(stored(second));
    EXPECT_FALSE(delegate.processResponseDeleteRequest(txOf("delete Tavik|1"), false));
}

TEST_F(Delegate, AParameterThatNoNotificationReferencesIsDeletedAfter10000Ms) {
    const auto unreferenced = createdParameter("unused");
    const auto referenced = createdParameter("distance");
    createdNotification("Tavik", 1, {parameterReference(referenced)});
    // Each parameter's check fires 10000 ms after its creation. Only the unreferenced one is
    // deleted.
    advance(9999);
    EXPECT_TRUE(storedParameter(unreferenced));
    advance(1);
    EXPECT_FALSE(storedParameter(unreferenced));
    EXPECT_TRUE(storedParameter(referenced));
    // The log prints the UUID as its 16 bytes, each written as " index:value" after "{", and the
    // message adds " }was deleted".
    std::string bytes = "{";
    for (std::size_t i = 0; i < 16; ++i) {
        bytes += " " + std::to_string(i) + ":" + std::to_string(unreferenced.bytes()[i]);
    }
    EXPECT_TRUE(logged("processParameterReferenceCheckAfterTimerExpiration: The parameter with uuid: " + bytes +
                       " }was deleted"));
    // The referenced parameter's check logs instead that nothing was deleted.
    EXPECT_TRUE(logged(
        "processParameterReferenceCheckAfterTimerExpiration: Nothing to delete as all parameter were referenced."));
}

TEST_F(Delegate, AParameterDeletedBeforeItsCheckIsReportedAsAlreadyDeleted) {
    const auto parameter = createdParameter("distance");
    EXPECT_EQ(0, deleteParameter({parameter}));
    advance(10000);
    // This message prints the UUID in ToString form, not as bytes.
    EXPECT_TRUE(logged("processParameterReferenceCheckAfterTimerExpiration: The parameter with uuid: " +
                       dt::ToString(parameter) + "was already deleted"));
}

TEST_F(Delegate, AParameterIsCreatedSetReadByNameAndDeleted) {
    const auto created = createParameter("distance");
    ASSERT_EQ(0, created.code);
    const auto key = created.key.value();
    const auto stored = parameters().getByKey(key).elements.at(0);
    EXPECT_EQ("distance", stored->name());
    // A new parameter's speed is undefined: no value, state kUndefined.
    EXPECT_FALSE(stored->speedValue().has_value());
    EXPECT_EQ(dt::Property<float>::kUndefined, stored->speedValue().state());

    ovq->trace().clear();
    // A set of 88.5 stores the value and traces one "update" line for the key.
    EXPECT_EQ(0, setParameter(key, 88.5f));
    EXPECT_EQ(std::optional<float>(88.5f), parameters().getByKey(key).elements.at(0)->speedValue().value());
    EXPECT_EQ(std::vector<std::string>{"update " + dt::ToString(key)}, ovq->trace().lines());

    const auto twin = createdParameter("distance");
    const auto byName = delegate.handleGetRequest(parameters(), std::string("distance")).get();
    EXPECT_EQ(0, byName.code);
    ASSERT_EQ(2u, byName.elements.size());
    // A lookup by name returns every parameter with that name, the smaller key first, and the name
    // must match in case.
    EXPECT_EQ(std::min(key, twin), byName.elements[0]->getKey());
    const auto none = delegate.handleGetRequest(parameters(), std::string("Distance")).get();
    EXPECT_EQ(404, none.code);
    EXPECT_TRUE(none.elements.empty());

    EXPECT_EQ(0, deleteParameter({key}));
    EXPECT_FALSE(storedParameter(key));
    // A second deletion of the same key gives 404. A list with more than one entry, even a
    // repeated key, is refused with 404 and a log, and the twin stays.
    EXPECT_EQ(404, deleteParameter({key}));
    EXPECT_EQ(404, deleteParameter({twin, twin}));
    EXPECT_TRUE(logged("ProviderDelegate Parameter: Delete request with more than one parameter"));
    EXPECT_TRUE(storedParameter(twin));
}

TEST_F(Delegate, AParameterThatANotificationReferencesIsNotDeleted) {
    const auto parameter = createdParameter("distance");
    const auto notification = createdNotification("Tavik", 1, {parameterReference(parameter)});
    // The expectation on the logger requires this exact text once the deletion is refused.
    EXPECT_CALL(ovqLogger, onOvqLog("Parameter deletion not possible - the parameter is referenced"));
    EXPECT_EQ(409, deleteParameter({parameter}));
    EXPECT_TRUE(storedParameter(parameter));

    auto answer = deleteNotification({notification});
    // Once the referencing notification's deletion is confirmed, the parameter can be deleted.
    ASSERT_TRUE(delegate.processResponseDeleteRequest(txOf("delete Tavik|1"), false));
    EXPECT_EQ(0, answer.get().answer);
    EXPECT_EQ(0, deleteParameter({parameter}));
}

TEST_F(Delegate, SettingAParameterThatIsGoneIsRefused) {
    const auto key = createdParameter("distance");
    auto target = parameters().getByKey(key).elements.at(0);
    // The updater is prepared while the parameter exists. After the deletion the set is refused
    // with 409 and sends nothing to the module.
    auto updater = parameters().prepareUpdater(target);
    ASSERT_EQ(0, deleteParameter({key}));
    ovq->trace().clear();
    EXPECT_EQ(409, delegate.handleSetRequest(parameters(), updater).get().code);
    EXPECT_TRUE(logged("ProviderDelegate Parameter: Set Request rejected, Parameter has invalid values."));
    EXPECT_TRUE(ovq->trace().lines().empty());
}

TEST_F(Delegate, NotificationsAreReadButNeverChangedByAClient) {
    const auto key = createdNotification("Tavik", 1);
    const auto other = createdNotification("Route", 7);
    EXPECT_EQ(2u, delegate.handleGetRequest(notifications()).get().elements.size());
    // Reads work as for any cache: all elements, one key, 404 for an unknown key, and a key list
    // in the order asked. A read by name always answers 404 for notifications.
    EXPECT_EQ(key, delegate.handleGetRequest(notifications(), key).get().elements.at(0)->getKey());
    EXPECT_EQ(404, delegate.handleGetRequest(notifications(), UUID()).get().code);
    const auto both = delegate.handleGetRequest(notifications(), std::vector<UUID>{other, key}).get();
    ASSERT_EQ(2u, both.elements.size());
    EXPECT_EQ(other, both.elements[0]->getKey());
    const auto byName = delegate.handleGetRequest(notifications(), std::string("Tavik")).get();
    EXPECT_EQ(404, byName.code);
    EXPECT_TRUE(byName.elements.empty());

    auto target = notifications().getByKey(key).elements.at(0);
    auto updater = notifications().prepareUpdater(target);
    updater.setIsConfirmed(true);
    // A client set on a notification is refused with 403 and leaves the stored element unchanged.
    EXPECT_EQ(403, delegate.handleSetRequest(notifications(), updater).get().code);
    EXPECT_FALSE(notifications().getByKey(key).elements.at(0)->isConfirmed());
}

TEST_F(Delegate, SubscriptionsToAnElementNeedTheElement) {
    const auto notification = createdNotification("Tavik", 1);
    const auto parameter = createdParameter("distance");
    // A subscription to one element passes only with a key stored in the cache asked, and a key
    // from the other cache gives 0xFFFF. A resource-wide subscription passes for both caches.
    EXPECT_EQ(0, delegate.validateSubscription(notifications(), notification).get().code);
    EXPECT_EQ(0xFFFF, delegate.validateSubscription(notifications(), parameter).get().code);
    EXPECT_EQ(0, delegate.validateSubscription(parameters(), parameter).get().code);
    EXPECT_EQ(0xFFFF, delegate.validateSubscription(parameters(), notification).get().code);
    EXPECT_EQ(0, delegate.validateSubscription(notifications()).get().code);
    EXPECT_EQ(0, delegate.validateSubscription(parameters()).get().code);
}

TEST_F(Delegate, WithoutTheTriggerModuleRequestsAreAnswered500) {
    const auto key = createdNotification("Tavik", 1);
    const auto parameter = createdParameter("distance");
    // Once the trigger module is gone, notification creation and deletion and parameter sets are
    // answered with 500 and logged.
    ovq.reset();
    EXPECT_EQ(500, createNotification("Route", 7).code);
    auto answer = deleteNotification({key});
    EXPECT_EQ(500, answer.get().answer);
    EXPECT_EQ(500, setParameter(parameter, 1.0f));
    EXPECT_TRUE(logged("ProviderDelegate Notification: Unable to lock required interface"));
    EXPECT_TRUE(logged("ProviderDelegate Parameter: Unable to lock required interface"));
    // A parameter is still made, only without its check.
    EXPECT_EQ(0, createParameter("speed").code);
}

TEST_F(Delegate, AClientsSourceIsWrittenIntoTheLogWithControlCharactersEscaped) {
    // The source containing a newline is registered as a trigger key, so the first creation
    // succeeds.
    ovq->addTriggerKey("Ta\nvik", 1, TAVIK_ID);
    createdNotification("Ta\nvik", 1);
    EXPECT_EQ(409, createNotification("Ta\nvik", 1).code);
    // In the log the newline in the source appears as \x0a.
    EXPECT_TRUE(logged("The notification with source Ta\\x0avikand internalNotificationId 1 already exists "
                       "(PresentationStates != finished)"));
}

// --- caps: outside input cannot grow the caches, the pending deletions or the timers for good ---

TEST_F(Delegate, ParametersBeyondTheCapAreRefused) {
    UUID last;
    // Fills the parameters cache to its cap. Deleting one element then makes room for exactly one
    // more.
    for (std::size_t i = 0; i < ProviderDelegate::MAX_ELEMENTS_PER_CACHE; ++i) {
        last = createdParameter("p");
    }
    const auto refused = createParameter("p");
    EXPECT_EQ(409, refused.code);
    EXPECT_FALSE(refused.key.has_value());
    EXPECT_TRUE(logged("ProviderDelegate Parameter: Create Request rejected, the resource holds 4096 elements already"));
    EXPECT_EQ(ProviderDelegate::MAX_ELEMENTS_PER_CACHE, parameters().getElements().elements.size());
    ASSERT_EQ(0, deleteParameter({last}));
    EXPECT_EQ(0, createParameter("p").code);
}

TEST_F(Delegate, ParametersBeyondTheOutstandingChecksAreRefused) {
    // Each creation keeps its 10000 ms check pending even after the parameter is deleted. At the
    // cap a creation is refused although the cache is empty, and once the checks fire creation
    // works again.
    for (std::size_t i = 0; i < ProviderDelegate::MAX_PARAMETER_CHECKS; ++i) {
        const auto created = createParameter("p");
        ASSERT_EQ(0, created.code);
        ASSERT_EQ(0, deleteParameter({*created.key}));
    }
    EXPECT_EQ(409, createParameter("p").code);
    EXPECT_TRUE(logged("ProviderDelegate Parameter: Create Request rejected, 8192 parameter-reference checks are "
                       "outstanding"));
    EXPECT_TRUE(parameters().getElements().elements.empty());
    EXPECT_EQ(ProviderDelegate::MAX_PARAMETER_CHECKS, ovq->timers().pendingCount());
    advance(10000);
    EXPECT_EQ(0, createParameter("p").code);
}

TEST_F(Delegate, DeletionsBeyondThePendingCapAreRefused) {
    const auto key = createdNotification("Tavik", 1);
    std::vector<ara::core::Future<DeleteOutput>> pending;
    // The same key may be deleted again while earlier deletions are pending. The request past the
    // cap is refused at once and not traced.
    for (std::size_t i = 0; i < ProviderDelegate::MAX_PENDING_DELETIONS; ++i) {
        pending.push_back(deleteNotification({key}));
    }
    const auto before = ovq->trace().lines().size();
    auto refused = deleteNotification({key});
    ASSERT_TRUE(refused.is_ready());
    EXPECT_EQ(409, refused.get().answer);
    EXPECT_TRUE(logged("ProviderDelegate Notification: Delete Request rejected, 1024 deletions are pending already"));
    EXPECT_EQ(before, ovq->trace().lines().size());
    // The time-out answers every pending deletion with 500 and frees the slots, so a new creation
    // and a new pending deletion are accepted.
    advance(10000);
    for (auto& answer : pending) {
        EXPECT_EQ(500, answer.get().answer);
    }
    EXPECT_EQ(0, createNotification("Route", 7).code);
    auto accepted = deleteNotification({key});
    EXPECT_FALSE(accepted.is_ready());
}

TEST_F(Delegate, NotificationsBeyondTheCapAreRefused) {
    // Registers one trigger key per code from 100 to past the cap, so every creation is a distinct
    // known notification and only the cap refuses the last one.
    for (std::uint32_t code = 100; code < 100 + ProviderDelegate::MAX_ELEMENTS_PER_CACHE + 1; ++code) {
        ovq->addTriggerKey("Many", code, TAVIK_ID);
    }
    for (std::uint32_t code = 100; code < 100 + ProviderDelegate::MAX_ELEMENTS_PER_CACHE; ++code) {
        ASSERT_EQ(0, createNotification("Many", code).code);
    }
    EXPECT_EQ(409, createNotification("Many", 100 + ProviderDelegate::MAX_ELEMENTS_PER_CACHE).code);
    EXPECT_TRUE(
        logged("ProviderDelegate Notification: Create Request rejected, the resource holds 4096 elements already"));
}

}  // namespace
}  // namespace qev
