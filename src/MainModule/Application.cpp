/*
 * Runs the main module for the life of the process and holds the process logger and the main
 * module's signal interface, which the signal thread reads while the main thread changes them.
 * runApplication calls runMainModule, which brings up logging and the factories, publishes first
 * the logger and then the signal interface, hands the factories and the "MAIN" logger to the main
 * module and runs it. Any exception escaping this becomes exit code 1. receivedSignal logs a
 * signal, forwards it while the main module lives, and handles the crash signals.
 */
#include "MainModule/Application.h"

#include "MainModule/MainModuleInterface.h"
#include "MainModule/ModuleFactory.h"
#include "MainModule/QevLoggerFactory.h"

#include <tq/Signal.h>
#include <tq/debug/StackTrace.h>
#include <tq/log/ARALogger.h>
#include <tq/log/LogStatement.h>

#include <ThreadSafety/Mutex.h>

#include <csignal>
#include <string>
#include <system_error>
#include <unistd.h>

namespace qev {
namespace {

// Written by runApplication on the main thread, read by the signal thread.
qev::Mutex g_mutex;
std::shared_ptr<tq::log::LoggerBase> g_logger QEV_GUARDED_BY(g_mutex);
// Held weakly so that the signal thread never keeps the main module alive after runMainModule
// resets it.
std::weak_ptr<SignalInterface> g_signalInterface QEV_GUARDED_BY(g_mutex);

// Replaces both values under one lock, so a reader always sees them as a pair.
void setProcessObjects(std::shared_ptr<tq::log::LoggerBase> logger, std::weak_ptr<SignalInterface> signalInterface) {
    qev::MutexLock lock(g_mutex);
    g_logger = std::move(logger);
    g_signalInterface = std::move(signalInterface);
}

std::string signalText(int signal) { return std::string(tq::getSignalName(signal)) + " (" + std::to_string(signal) + ")"; }

int runMainModule() {
    initLogging();
    auto moduleFactory = std::make_shared<ModuleFactory>();
    auto loggerFactory = std::make_shared<QevLoggerFactory>();
    // There is no main module yet, so a signal arriving now is only logged with a warning.
    setProcessObjects(loggerFactory->getLogger("QEV"), {});
    std::shared_ptr<MainModuleInterface> mainModule = moduleFactory->createMainModule();
    // processLogger() rereads the "QEV" logger stored just above, so only the signal interface
    // changes here.
    setProcessObjects(processLogger(), mainModule->getSignalInterface());
    mainModule->setModuleFactory(std::move(moduleFactory));
    mainModule->setLogger(loggerFactory->getLogger("MAIN"));
    mainModule->setLoggerFactory(std::move(loggerFactory));
    int result = 0;
    if (!mainModule->runQEV()) {
        TQ_LOG_ERROR(processLogger()) << "Error while running the application!";
        result = 1;
    }
    mainModule.reset();  // ends the modules and with them both factories
    return result;
}

}  // namespace

std::shared_ptr<tq::log::LoggerBase> processLogger() {
    qev::MutexLock lock(g_mutex);
    return g_logger;
}

std::weak_ptr<SignalInterface> processSignalInterface() {
    qev::MutexLock lock(g_mutex);
    return g_signalInterface;
}

void initLogging() {
    tq::log::LoggerBase::initLogging("QEV", "QEV", tq::log::LogLevel::INFO);
    tq::log::ARALogger::initLogging();
}

int runApplication() {
    try {
        const int result = runMainModule();
        TQ_LOG_INFO(processLogger()) << "Exit mainQEV exitcode=" << result;
        return result;
    } catch (const std::system_error& e) {
        TQ_LOG_FATAL(processLogger()) << "mainQEV Caught system_error: " << e.what() << " exitcode=1";
    } catch (const std::exception& e) {
        TQ_LOG_FATAL(processLogger()) << "mainQEV Caught exception: " << e.what() << " exitcode=1";
    } catch (...) {
        TQ_LOG_FATAL(processLogger()) << "mainQEV Caught unknown error exitcode=1";
    }
    return 1;
}

void receivedSignal(int signal) {
    // Taken once, so the log lines and the stack trace use the same logger even if it is replaced
    // meanwhile.
    const auto logger = processLogger();
    TQ_LOG_INFO(logger) << "Signal received: " << signalText(signal);
    // The lock fails once the main module is gone, and the signal is then only logged.
    if (auto mainModule = processSignalInterface().lock()) {
        mainModule->receivedSignal(tq::TransactionId(), signal);
    } else {
        TQ_LOG_WARN(logger) << "Cannot process received signal: " << signalText(signal);
    }
    if (signal == SIGSEGV || signal == SIGABRT || signal == SIGBUS) {
        // Without a logger, no stack trace is printed.
        if (logger) {
            tq::debug::printStackTrace(signal, *logger);
        }
    }
    if (signal == SIGSEGV) {
        // Other threads still run: end at once, without static destructors.
        ::_exit(1);
    }
}

}  // namespace qev
