#include "TriggerNotificationModule/ProviderListener.h"

namespace qev {

void ProviderListener::onOvqError(const std::string& text) {
    if (LogEnabled(tq::log::LogLevel::ERROR)) {
        LogError() << "OVQ::onProviderError " << text;
    }
}

void ProviderListener::onOvqLog(const std::string& text) {
    if (LogEnabled(tq::log::LogLevel::INFO)) {
        LogInfo() << "OVQ::onProviderLog " << text;
    }
}

}  // namespace qev
