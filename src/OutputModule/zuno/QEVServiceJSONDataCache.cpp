/*
 * Builds the database from the definition's services, handed to the JSON cache base, and then
 * loads it with initialise.
 */
#include "OutputModule/zuno/QEVServiceJSONDataCache.h"

namespace qevservicezuno {

QEVServiceJSONDataCache::QEVServiceJSONDataCache(Zuno::Util::MessageSync& dataThread,
                                                 Zuno::Mapping::IServiceDataHandler* dataHandler)
    : Zuno::TQService::TQServiceJSONDataCache(services(), dataHandler, dataThread) {
    // Runs after both bases exist.
    initialise();
}

QEVServiceJSONDataCache::~QEVServiceJSONDataCache() = default;

}  // namespace qevservicezuno
