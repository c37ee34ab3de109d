#pragma once

#include "MainModule/SignalInterface.h"

#include <tq/log/LoggerBase.h>

#include <memory>

namespace qev {

/// Gives the process's log lines their application id ("QEV") and default level (info), and
/// starts the platform's logging; the first call counts. main calls it before the platform's
/// communication runtime, which logs when it starts.
void initLogging();

/// Brings up logging (initLogging) and the factories, runs the main module for the life of
/// the process and turns its result into the exit code (0 after an orderly run, 1 otherwise).
int runApplication();

/// What the process does with a signal: logs it, forwards it to the main module while one
/// exists, prints a stack trace for SIGSEGV, SIGABRT and SIGBUS, and ends the process with
/// exit code 1 for SIGSEGV. Runs on the signal thread, never inside a signal handler.
void receivedSignal(int signal);

/// The process logger "QEV" (empty until runApplication made it) and the main module's signal
/// interface (empty until the main module exists). Safe from any thread.
std::shared_ptr<tq::log::LoggerBase> processLogger();
std::weak_ptr<SignalInterface> processSignalInterface();

}  // namespace qev
