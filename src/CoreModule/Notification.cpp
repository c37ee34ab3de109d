/*
 * Initialises, resets and logs a notification record. The constructor runs reset, so every new
 * record starts from the default Fields with a fresh uuid.
 */
#include "CoreModule/Notification.h"

#include <tq/Uuid.h>

#include <ios>

namespace qev {

Notification::Notification() { reset(); }

void Notification::reset() {
    f_ = Fields{};
    uuid_ = tq::UuidGenerator::generateUuid();
    // The name is the decimal text of the id just reset to INVALID_ID, so a fresh record is named
    // "4294967295" until setName is called.
    name_ = std::to_string(f_.id);
}

std::string Notification::getUri() const { return "/Veldran/notifications/" + uuid_; }

void Notification::print(tq::log::LogStream& stream) const {
    // std::dec is restored before priority, so priority and the remaining fields print in decimal.
    stream << "(uuid=" << uuid_ << " name=" << name_ << " id=0x" << std::uppercase << std::hex << f_.id
           << std::nouppercase << " priority=" << std::dec << f_.priority << " isValid=" << f_.isValid
           << " isVehicleStatus=" << f_.isVehicleStatus << ")";
}

}  // namespace qev
