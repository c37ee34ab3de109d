/*
 * Turns the TriggerNotification service's answers and events into one-line texts, so a test can
 * compare a whole scenario as strings. Every key in those texts goes through one name table.
 * named() enters a test's own keys, nameOf() looks a key up and otherwise invents the next name
 * for its prefix, and key() reads the table back. Invented numbers follow the order in which keys
 * are first printed, so a scenario's texts match only when its answers are printed in the same
 * order on each run. One mutex guards the table and the counters.
 */
#pragma once

// The answers and events of the TriggerNotification service as short texts, for tests that
// compare whole scenarios: keys get names in the order they first appear ("N1" for a
// notification element, "P1" for a parameter element), or the names a test gave them.
//
//   create answer          status=0 key=N1
//   plain get              status=0 [N1(Tavik|1 state=0) N2(...)]
//   expanded get           status=0 notifications=[...] parameters=[P1(distance distanceValue=5)]
//   subscription answer    status=0 sub=S1 group=1
//   event                  NotificationsUnicast1 sub=S1 [N1(Tavik|1 state=1)]
// A list that is absent prints as nothing, an empty one as [].

#include <kpx/services/triggernotification/TriggerNotificationDatatypes.h>

#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace qev::testing {

class ServiceText {
public:
    using Key = kpx::services::triggernotification::datatypes::Key;

    /// A key of the test's own (a client or subscription key) under a name.
    Key named(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        // A name already in the table returns its stored key unchanged, whether a test chose that
        // name or nameOf() invented it, so calling named() twice with one name yields one key.
        const auto found = keys_.find(name);
        if (found != keys_.end()) {
            return found->second;
        }
        // Copies the name's characters into the key's leading bytes and stops at the key's size;
        // e.g. "sub" fills bytes 0 to 2 with 's', 'u', 'b' and leaves the rest zero.
        Key key{};
        for (std::size_t i = 0; i < name.size() && i < key.size(); ++i) {
            key[i] = static_cast<std::uint8_t>(name[i]);
        }
        // Byte 15 gets this fixed value for every name after the copy, so it replaces a sixteenth
        // character.
        key[15] = 0xEE;
        keys_[name] = key;
        return key;
    }

    /// The key that appeared under that name; all zero when none did.
    Key key(const std::string& name) const {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = keys_.find(name);
        return found == keys_.end() ? Key{} : found->second;
    }

    // A bare status prints as its number alone, without the "status=" label that the answer texts
    // use.
    std::string text(std::uint16_t status) { return std::to_string(status); }

    std::string text(const kpx::services::triggernotification::datatypes::CreateResponse& answer) {
        std::ostringstream out;
        status(out, answer.status);
        // A missing key leaves the text at the status; a present one is named with prefix N, as a
        // notification.
        if (answer.key) {
            out << " key=" << nameOf(*answer.key, "N");
        }
        return out.str();
    }

    /// A create answer of the Parameters resource.
    std::string parameterText(const kpx::services::triggernotification::datatypes::CreateResponse& answer) {
        std::ostringstream out;
        status(out, answer.status);
        if (answer.key) {
            out << " key=" << nameOf(*answer.key, "P");
        }
        return out.str();
    }

    // The decltype in the return type keeps this overload only for responses that have an elements
    // member and makes it return a string; the status is followed by that one unlabelled list.
    template <class Response>
    auto text(const Response& answer) -> decltype(answer.elements, std::string()) {
        std::ostringstream out;
        status(out, answer.status);
        list(out, "", answer.elements);
        return out.str();
    }

    std::string text(const kpx::services::triggernotification::datatypes::TriggerNotificationResponse& answer) {
        std::ostringstream out;
        status(out, answer.status);
        // Each list shows only when present, always in this order, with its label before the
        // bracket.
        list(out, "notifications=", answer.notifications);
        list(out, "parameters=", answer.parameters);
        list(out, "watchdogs=", answer.watchdogs);
        return out.str();
    }

    std::string text(const kpx::services::triggernotification::datatypes::TriggerNotificationSubscriptionResponse& answer) {
        std::ostringstream out;
        status(out, answer.status);
        if (answer.subscriptionKey) {
            out << " sub=" << nameOf(*answer.subscriptionKey, "S");
        }
        if (answer.eventGroup) {
            // The cast makes the group print as a number even if it is held in a character-sized
            // type.
            out << " group=" << static_cast<unsigned>(*answer.eventGroup);
        }
        return out.str();
    }

    // Events carry no name of their own, so the caller passes the one printed first, e.g.
    // NotificationsUnicast1; the subscription shows only when the event has one.
    template <class Event>
    std::string eventText(const std::string& name, const Event& event) {
        std::ostringstream out;
        out << name;
        if (event.subscriptionId) {
            out << " sub=" << nameOf(*event.subscriptionId, "S");
        }
        list(out, "", event.elements);
        return out.str();
    }

private:
    static void status(std::ostringstream& out, const std::optional<std::uint16_t>& value) {
        // A missing status prints as status=absent, so an answer without one still differs from
        // status=0.
        out << "status=" << (value ? std::to_string(*value) : std::string("absent"));
    }

    template <class Element>
    void list(std::ostringstream& out, const char* label, const std::optional<std::vector<Element>>& elements) {
        // An absent list adds nothing, while a present one adds a space, the label and brackets
        // even when empty; two elements give " [N1(...) N2(...)]".
        if (!elements) {
            return;
        }
        out << " " << label << "[";
        for (std::size_t i = 0; i < elements->size(); ++i) {
            out << (i > 0 ? " " : "") << element((*elements)[i]);
        }
        out << "]";
    }

    std::string element(const kpx::services::triggernotification::datatypes::NotificationsElement& element) {
        std::ostringstream out;
        // Absent members print defaults rather than being skipped: an absent id is named like any
        // key, the client as ?, the internal id as 0 and the state as its default value, cast so
        // it prints as a number.
        out << nameOf(element.id.value_or(Key{}), "N") << "(" << element.clientId.value_or("?") << "|"
            << element.internalNotificationId.value_or(0) << " state="
            << static_cast<unsigned>(element.presentationState.value_or(
                   kpx::services::triggernotification::datatypes::DT_TriggerNotification_notifications_presentationState{}));
        // "confirmed" appears only when the flag is present and true.
        if (element.isConfirmed.value_or(false)) {
            out << " confirmed";
        }
        if (element.parameter) {
            out << " parameters=";
            for (std::size_t i = 0; i < element.parameter->size(); ++i) {
                // Parameter keys are named with prefix P and joined by commas, so they share names
                // with the keys of parameter elements printed elsewhere.
                out << (i > 0 ? "," : "") << nameOf((*element.parameter)[i].key.value_or(Key{}), "P");
            }
        }
        out << ")";
        return out.str();
    }

    std::string element(const kpx::services::triggernotification::datatypes::ParametersElement& element) {
        std::ostringstream out;
        out << nameOf(element.id.value_or(Key{}), "P") << "(" << element.name.value_or("?");
        if (element.position) {
            out << " position=" << *element.position;
        }
// Each entry of the included list expands to one value() call, so members print in that list's
// order and absent ones are skipped.
#define TN_PARAMETER_MEMBER(member, type) value(out, #member, element.member);
#include <kpx/services/triggernotification/ParameterMembers.def>
        out << ")";
        return out.str();
    }

    // A watchdog prints only as W, whatever it holds.
    std::string element(const kpx::services::triggernotification::datatypes::WatchdogsElement&) { return "W"; }

    template <class T>
    static void value(std::ostringstream& out, const char* name, const std::optional<T>& member) {
        if (!member) {
            return;
        }
        out << " " << name << "=";
        // Enumerations print as their number through a 64-bit cast; other types use their own
        // stream output.
        if constexpr (std::is_enum_v<T>) {
            out << static_cast<std::uint64_t>(*member);
        } else {
            out << *member;
        }
    }

    // Searches the whole table, so a key keeps the name it first got, whether the test chose it or
    // nameOf() invented it.
    std::string nameOf(const Key& key, const char* prefix) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& [name, known] : keys_) {
            if (known == key) {
                return name;
            }
        }
        // Counters are kept per prefix: after two notification keys and one parameter key, the
        // next names are N3 and P2.
        const auto name = prefix + std::to_string(++counts_[prefix]);
        keys_[name] = key;
        return name;
    }

    // Mutable so that the const key() can lock it too.
    mutable std::mutex mutex_;
    // Maps each name to its key for every key named so far; named(), key() and nameOf() all share
    // it.
    std::map<std::string, Key> keys_;
    // Holds the last number handed out for each prefix; named() does not change it.
    std::map<std::string, int> counts_;
};

}  // namespace qev::testing
