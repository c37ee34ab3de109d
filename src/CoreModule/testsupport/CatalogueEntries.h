#pragma once

#include <memory>

namespace qev {
class Notification;
}

namespace qev::testing {

/// A fresh notification record filled, in the catalogue's order of setters, with the
/// definition of one real catalogue entry, as the catalogue lookup fills it for the core.
/// Knows a small hand-picked set of entries (listed in CatalogueEntries.cpp); any other id
/// throws std::out_of_range.
std::shared_ptr<Notification> makeCatalogueNotification(unsigned int id);

}  // namespace qev::testing
