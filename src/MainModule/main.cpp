// The engine's process entry. For now it only brings up logging and ends.
#include <ara/com/runtime.h>
#include <tq/log/ARALogger.h>
#include <tq/Version.h>

int main() {
    ara::com::Runtime runtime(false, "");
    tq::log::LoggerBase::initLogging("QEV", "QEV", tq::log::LogLevel::INFO);
    tq::log::ARALogger logger("QEV");
    logger.info("Tandor Lib Version: " + tq::getTandorLibVersion().getVersionString());
    return 0;
}
