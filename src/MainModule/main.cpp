// The engine's process entry.

#include "MainModule/Application.h"
#include "MainModule/SignalThread.h"

#include <ara/com/runtime.h>
#include <ara/log/logging.h>

#include <csignal>
#include <memory>
#include <string>
#include <system_error>

// Returns the application's result when the run ends normally. Anything thrown from setup or the
// run is logged as fatal in its own catch and falls through to the return of 1.
int main() {
    // A web client that disconnects mid-write must never end the process.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        // The signal thread is built before logging and the runtime, so on leaving the try block
        // it is destroyed after both of them.
        qev::SignalThread signals(qev::receivedSignal);
        qev::initLogging();
        auto runtime = std::make_unique<ara::com::Runtime>(false, "");
        const int result = qev::runApplication();
        ara::log::DefaultLogger().LogDebug() << "Exit Main exitcode=" << std::int64_t{result};
        return result;
    } catch (const std::system_error& e) {
        ara::log::DefaultLogger().LogFatal() << "Main Caught system_error: " << e.what() << ". Exit program exitcode=1";
    } catch (const std::exception& e) {
        ara::log::DefaultLogger().LogFatal() << "Main Caught exception: " << e.what() << ". Exit program exitcode=1";
    } catch (...) {
        ara::log::DefaultLogger().LogFatal() << " Main Caught unknown error. Exit program exitcode=1";
    }
    return 1;
}
