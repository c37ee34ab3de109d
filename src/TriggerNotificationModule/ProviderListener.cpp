#include "TriggerNotificationModule/ProviderListener.h"

#include "CoreModule/EscapedText.h"

namespace qev {

void ProviderListener::onOvqError(const std::string& text) {
    if (LogEnabled(tq::log::LogLevel::ERROR)) {
        LogError() << "OVQ::onProviderError " << EscapedText{text};
    }
}

void ProviderListener::onOvqLog(const std::string& text) {
    if (LogEnabled(tq::log::LogLevel::INFO)) {
        LogInfo() << "OVQ::onProviderLog " << EscapedText{text};
    }
}

}  // namespace qev
