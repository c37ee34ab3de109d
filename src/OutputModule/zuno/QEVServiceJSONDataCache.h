#pragma once

#include "OutputModule/zuno/VeldranCollection.h"

#include <TQServiceJSONDataCache.h>

namespace qevservicezuno {

/// The database of the service "Veldran": the definition (first base) and, over its very map,
/// the application-side database with the blocking object API (second base). Building it
/// loads the definition.
///
/// Threads: as TQServiceJSONDataCache; the map belongs to its data thread once built.
class QEVServiceJSONDataCache : public Zuno::DBData::VeldranCollection, public Zuno::TQService::TQServiceJSONDataCache {
public:
    /// The data thread and the handler of client writes outlive the database.
    QEVServiceJSONDataCache(Zuno::Util::MessageSync& dataThread, Zuno::Mapping::IServiceDataHandler* dataHandler);
    ~QEVServiceJSONDataCache() override;
};

}  // namespace qevservicezuno
