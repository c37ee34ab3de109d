/*
 * Keeps a process-wide registry of extra simulation commands, looked up by name, and provides the
 * helpers that commands use to read and check their JSON keys and to build event lines. The
 * registry is created on first use, filled from two built-in command tables, and guarded by one
 * mutex. Registering a name that is already present does nothing, so the first definition of a
 * name stays. The integer helpers reject booleans, fractions and out-of-range numbers with a
 * CommandError that names the expected width, and requiredInteger adds the key in front of that
 * message.
 */
#include <ara/com/simulation/SimulationCommands.h>

#include "BuiltInCommands.h"

#include <ara/com/simulation/CommandError.h>
#include <ara/com/simulation/SimulationProtocol.h>

#include <Poco/JSONString.h>

#include <ThreadSafety/Mutex.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <type_traits>
#include <utility>

namespace ara::com::simulation {
namespace {

using Poco::Dynamic::Var;

// Each Command sits behind a unique_ptr, so its address does not change when the vector grows; a
// pointer handed out by find stays valid after later add calls.
struct Registry {
    qev::Mutex mutex;
    // Commands never leave the registry, so a found command stays valid.
    std::vector<std::unique_ptr<Command>> commands QEV_GUARDED_BY(mutex);
};

// A command whose name is already registered is skipped without an error. This also covers a
// second command of the same name within one batch, because the earlier one has already been
// pushed. The caller must hold the registry's mutex.
void addLocked(Registry& registry, std::vector<Command> commands) QEV_REQUIRES(registry.mutex) {
    for (auto& command : commands) {
        const auto taken = std::any_of(registry.commands.begin(), registry.commands.end(), [&](const auto& known) {
            return std::string_view(known->name) == command.name;
        });
        if (!taken) {
            registry.commands.push_back(std::make_unique<Command>(std::move(command)));
        }
    }
}

// The lambda runs once as a function-local static initialiser, which the language serialises even
// when several threads call at once. The lock inside it only satisfies addLocked's requirement.
// After that, every caller shares the same instance.
Registry& registry() {
    static Registry* instance = [] {
        auto* created = new Registry;  // never destroyed: registrations may come from static objects
        qev::MutexLock lock(created->mutex);
        addLocked(*created, triggerNotificationCommands());
        addLocked(*created, diagnosticNotificationCommands());
        return created;
    }();
    return *instance;
}

}  // namespace

// Names a value's kind for error messages. Only booleans and numbers show their value, so the
// content of a string, array or object never reaches a reply; for example 3.5 gives "3.5" and
// "abc" gives "a string". Anything that is not empty, boolean, string, number or array is reported
// as an object.
std::string describeValue(const Var& value) {
    if (value.isEmpty()) {
        return "null";
    }
    if (value.isBoolean()) {
        return value.extract<bool>() ? "true" : "false";
    }
    if (value.isString()) {
        return "a string";
    }
    if (value.isNumeric()) {
        return value.toString();
    }
    if (value.type() == typeid(Poco::JSON::Array::Ptr)) {
        return "an array";
    }
    return "an object";
}

namespace {

// Supplies the wording for the error messages. The static_assert stops compilation for any integer
// type other than the five listed.
template <class T>
const char* integerKind() {
    if constexpr (std::is_same_v<T, std::uint8_t>) {
        return "an unsigned 8-bit integer";
    } else if constexpr (std::is_same_v<T, std::uint16_t>) {
        return "an unsigned 16-bit integer";
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        return "an unsigned 32-bit integer";
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
        return "a signed 32-bit integer";
    } else {
        static_assert(std::is_same_v<T, std::uint64_t>, "an integer type no command uses");
        return "an unsigned 64-bit integer";
    }
}

}  // namespace

// Locks the registry and delegates to addLocked.
void SimulationCommands::add(std::vector<Command> commands) {
    auto& r = registry();
    qev::MutexLock lock(r.mutex);
    addLocked(r, std::move(commands));
}

// A linear search under the lock that returns null for an unknown name. The pointer stays usable
// for the program's lifetime, because entries are never removed and the registry is never
// destroyed.
const Command* SimulationCommands::find(std::string_view name) {
    auto& r = registry();
    qev::MutexLock lock(r.mutex);
    const auto found = std::find_if(r.commands.begin(), r.commands.end(),
                                    [&](const auto& command) { return std::string_view(command->name) == name; });
    return found == r.commands.end() ? nullptr : found->get();
}

// A missing key and a key of the wrong type get different messages. An empty string is accepted.
std::string requiredText(const Poco::JSON::Object& command, const std::string& key) {
    if (!command.has(key)) {
        throw CommandError("missing key " + quoted(key));
    }
    const Var value = command.get(key);
    if (!value.isString()) {
        throw CommandError(quoted(key) + " must be a string");
    }
    return value.extract<std::string>();
}

// getArray returns null both when the key is absent and when its value is not an array, so has()
// is used only to choose the message.
Poco::JSON::Array::Ptr requiredArray(const Poco::JSON::Object& command, const std::string& key) {
    auto array = command.getArray(key);
    if (!array) {
        throw CommandError(command.has(key) ? quoted(key) + " must be an array" : "missing key " + quoted(key));
    }
    return array;
}

// The protocol rewrites every number literal that is exactly an integer of the 64-bit range as
// an integer before it parses a line, and leaves every other one a floating-point number; so an
// integer is a value the parser holds as one, and a floating-point value never is.
template <class T>
T integerValue(const Var& value) {
    const char* kind = integerKind<T>();
    if (value.isBoolean() || !value.isNumeric()) {
        throw CommandError(std::string("expected ") + kind + ", got " + describeValue(value));
    }
    // A numeric value the parser did not hold as an integer is never accepted. If it is finite and
    // whole, its literal must have been outside the 64-bit range, as 1e20 is, so its value is not
    // echoed; a fraction such as 2.5 is named with its value.
    if (!value.isInteger()) {
        const auto number = value.convert<double>();
        if (std::isfinite(number) && std::trunc(number) == number) {
            throw CommandError(std::string("expected ") + kind + ", got a number out of range or not exactly an integer");
        }
        throw CommandError(std::string("expected ") + kind + ", got " + describeValue(value));
    }
    bool fits;
    // The lower bound is compared as int64 and the upper bound as uint64, so a maximum such as
    // that of uint64 never overflows a signed type. For uint8: -1 is below 0 and 300 is above 255,
    // so both fail, while 200 fits.
    if (value.isSigned()) {
        const auto number = value.convert<std::int64_t>();
        fits = number >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
               (number <= 0 || static_cast<std::uint64_t>(number) <= std::numeric_limits<T>::max());
    } else {
        fits = value.convert<std::uint64_t>() <= std::numeric_limits<T>::max();
    }
    if (!fits) {
        throw CommandError(std::string("expected ") + kind + ", got " + describeValue(value));
    }
    // The range check has already passed, so the cast cannot change the value.
    return value.isSigned() ? static_cast<T>(value.convert<std::int64_t>()) : static_cast<T>(value.convert<std::uint64_t>());
}

// The inner message gets the quoted key in front of it; for a uint16 key given 70000, the inner
// part reads "expected an unsigned 16-bit integer, got 70000".
template <class T>
T requiredInteger(const Poco::JSON::Object& command, const std::string& key) {
    if (!command.has(key)) {
        throw CommandError("missing key " + quoted(key));
    }
    try {
        return integerValue<T>(command.get(key));
    } catch (const CommandError& error) {
        throw CommandError(quoted(key) + ": " + error.what());
    }
}

// The key order is preserved, so "v" and "event" come first and any keys a caller adds follow
// them.
Poco::JSON::Object::Ptr eventObject(const std::string& name) {
    Poco::JSON::Object::Ptr event = new Poco::JSON::Object(Poco::JSON_PRESERVE_KEY_ORDER);
    event->set("v", SimulationProtocol::VERSION);
    event->set("event", name);
    return event;
}

// stringify without an indent writes compact JSON, so the result is a single line.
std::string lineOf(const Poco::JSON::Object& object) {
    std::ostringstream out;
    object.stringify(out);
    return out.str();
}

// Explicit instantiations let other translation units link against these templates, which are
// defined only here, for exactly these five types.
#define ARA_SIM_INTEGER(T)                   \
    template T integerValue<T>(const Var&); \
    template T requiredInteger<T>(const Poco::JSON::Object&, const std::string&);
ARA_SIM_INTEGER(std::uint8_t)
ARA_SIM_INTEGER(std::uint16_t)
ARA_SIM_INTEGER(std::uint32_t)
ARA_SIM_INTEGER(std::int32_t)
ARA_SIM_INTEGER(std::uint64_t)
#undef ARA_SIM_INTEGER

}  // namespace ara::com::simulation
