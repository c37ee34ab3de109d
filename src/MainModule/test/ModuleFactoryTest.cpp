/*
 * Checks which objects the real module factory shares and which it builds anew. The thread pool,
 * timer manager and health manager come back the same on later calls whatever the arguments, while
 * core and main modules are new each time. The factory keeps persistency alive past its callers'
 * pointers, and the logger factory makes a new logger per call.
 */
#include "MainModule/ModuleFactory.h"
#include "MainModule/QevLoggerFactory.h"
#include "PersistencyModule/PersistencyModuleInterface.h"

#include <tq/ThreadPoolBase.h>
#include <tq/testing/TestLogging.h>

#include <gtest/gtest.h>

namespace {

TEST(ModuleFactory, ProcessWideObjectsAreBuiltOnceAndModulesAnew) {
    qev::ModuleFactory factory;
    auto pool = factory.createThreadPool(4);
    EXPECT_EQ(pool.get(), factory.createThreadPool(2).get());
    EXPECT_EQ(factory.createTimerManager(pool).get(), factory.createTimerManager(nullptr).get());
    EXPECT_EQ(factory.createHealthManager().get(), factory.createHealthManager().get());
    EXPECT_NE(factory.createCoreModule().get(), factory.createCoreModule().get());
    EXPECT_NE(factory.createMainModule().get(), factory.createMainModule().get());
}

TEST(ModuleFactory, PersistencyModuleOutlivesItsPointersAndTakesANewSelfReference) {
    qev::ModuleFactory factory;
    auto first = factory.createPersistencyModule();
    auto* raw = first.get();
    first.reset();
    auto second = factory.createPersistencyModule();
    EXPECT_EQ(raw, second.get());
    EXPECT_FALSE(second->getNotificationMapInterface().expired());
}

TEST(QevLoggerFactory, MakesANewLoggerOnEveryCall) {
    tq::log::LoggerBase::initLogging("QEV", "QEV", tq::log::LogLevel::INFO);
    qev::QevLoggerFactory loggers;
    EXPECT_NE(loggers.getLogger("CORE").get(), loggers.getLogger("CORE").get());
}

}  // namespace
