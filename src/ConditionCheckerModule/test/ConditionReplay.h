#pragma once

#include <memory>
#include <string>

namespace qev::testing {

/// Replays a line script against a condition checker module with the built-in conditions, on a
/// manual clock, and returns what reached the core, one line per call:
///
///   push RESOURCE {member=value ...} ...   new content of a resource, one {…} per element in
///                                          order (members left out are absent; none: empty)
///   timeout SERVICE STATUS                 the service's availability (NO_INFORMATION,
///                                          INITIAL_SERVICE_TIMEOUT, GENERAL_SERVICE_TIMEOUT,
///                                          SERVICE_AVAILABLE)
///   advance MS                             the clock moves on; each timer that falls due on
///                                          the way is handled at its own time before the
///                                          clock goes further
///   # …                                    a comment (blank lines are skipped too)
///
/// Output lines: "ON 0xA000 tid=3 t=0", "OFF 0xA000 tid=4 t=5000" and "PARAM 0xA013 tid=5 t=0
/// [0 #1 number=4]"; a switch-on with parameters lists them as "[position #uuid fields]" after
/// the time. t is the clock in ms since the start, tid the transaction id the core got; a uuid
/// shows as #n, numbered by first appearance, so that a kept uuid keeps its number.
///
/// Every step waits until the module has handled what the step caused. A line the script does
/// not understand throws std::invalid_argument.
class ConditionReplay {
public:
    ConditionReplay();
    ~ConditionReplay();
    ConditionReplay(const ConditionReplay&) = delete;
    ConditionReplay& operator=(const ConditionReplay&) = delete;

    std::string run(const std::string& script);

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qev::testing
