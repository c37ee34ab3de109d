#pragma once

#include <tq/testing/WrappingTimerManager.h>

#include <ara/log/LogCapture.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tq {
class TransactionIdGenerator;
}
namespace tq::testing {
class ManualTimerManager;
}

namespace qev {
class CoreModuleImpl;
class PersistencyModuleImpl;
}  // namespace qev

namespace qev::testing {

/// Drives the real core module through its interfaces from a line script and records every
/// call the core makes on its output and trigger-result interfaces, so that a scenario is
/// checked as one text against the expected one.
///
/// The core runs on its own thread with the real catalogue and configuration; its timers run
/// on a manual clock. After each step (and after each timer expiry) the replay waits until
/// the core has processed everything it was given, so the trace is the same on every run.
///
/// Script: one command per line; blank lines and lines starting with "#" are skipped. A
/// command's transaction id is its line number. Ids are numbers ("0xA064" or decimal).
///
///   channeltypes <name>...           createChanneltypes; channel type uuid "<name>-uuid"
///   channel <name> <type> [inactive] createChannel; uuid "<name>-uuid", active unless told
///   switch <channel> on|off          setChannelIsActive
///   busy <channel> <priority>        setChannelBusyPrio
///   validate <id> [<pos>=<text>]...  validateNotification, with text parameters if given
///                                    (parameter uuid "<id>-<pos>", name "p<pos>")
///   parameter <id> <pos>=<text>      updateParameter
///   invalidate <id>                  invalidateNotification
///   started <id> [<ms>]              presentationStarted, begun <ms> before now (default 0)
///   confirm <id>                     setNotificationConfirmed with the latest reported uuid
///   advance <ms>                     runs the clock; due timers fire one after the other
///   permanently-deactivated <id>     the configuration refuses the id from now on
///
/// Trace: "> [<line>] @<time> ms <command>" before each command's calls, "> @<time> ms timer"
/// before the calls of each timer expiry, "  <level>: <text>" for the core's warnings and
/// errors, and the receiver's lines (see RecordingCoreReceiver). The first line is the
/// core's announcement of the vehicle-status element at start.
class CoreReplay {
public:
    /// Starts the core module.
    CoreReplay();
    /// Stops it.
    ~CoreReplay();
    CoreReplay(const CoreReplay&) = delete;
    CoreReplay& operator=(const CoreReplay&) = delete;

    /// Runs the script and returns the lines it added to the trace. Throws
    /// std::invalid_argument for a line it does not understand and std::runtime_error when
    /// the core does not answer within 10 s.
    std::vector<std::string> run(const std::string& script);
    /// The whole trace so far.
    std::vector<std::string> trace() const;
    const ara::log::LogCapture& logs() const { return logs_; }

private:
    class Receiver;
    class Configuration;

    void execute(unsigned int line, const std::vector<std::string>& words);
    /// Waits until the core has processed every message queued so far, then copies its new
    /// warnings and errors into the trace.
    void settle();
    std::string now() const;

    ara::log::LogCapture logs_;
    std::size_t logsSeen_ = 0;
    std::uint64_t settleRequests_ = 0;
    std::shared_ptr<tq::testing::ManualTimerManager> clock_;
    std::chrono::steady_clock::time_point origin_;
    std::shared_ptr<tq::testing::WrappingTimerManager> timers_;
    std::shared_ptr<tq::TransactionIdGenerator> ids_;
    std::shared_ptr<PersistencyModuleImpl> persistency_;
    std::shared_ptr<Configuration> configuration_;
    std::shared_ptr<Receiver> receiver_;
    std::shared_ptr<CoreModuleImpl> core_;
};

}  // namespace qev::testing
