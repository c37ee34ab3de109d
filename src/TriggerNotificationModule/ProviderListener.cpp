/*
 * Forwards each error and log report of the provider layer to this module's logger, at error and
 * info level, with the text escaped.
 */
#include "TriggerNotificationModule/ProviderListener.h"

#include "CoreModule/EscapedText.h"

namespace qev {

void ProviderListener::onOvqError(const std::string& text) {
    TQ_LOG_ERROR(*this) << "OVQ::onProviderError " << EscapedText{text};
}

void ProviderListener::onOvqLog(const std::string& text) {
    TQ_LOG_INFO(*this) << "OVQ::onProviderLog " << EscapedText{text};
}

}  // namespace qev
