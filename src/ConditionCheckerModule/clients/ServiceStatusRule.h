#pragma once

#include <tq/ServiceEvents.h>

#include <array>
#include <cstddef>

namespace qev::clients {

/// Files a new error or implausible status (`Status` is tq::ServiceErrorStatus or
/// tq::ServiceImplausibleStatus, numbered alike) in one slot of a status array and says whether
/// to report it. A bad status (2) is reported every time; any other only when it changes; a
/// first good status (3) after the initial state is neither stored nor reported, so the slot
/// keeps "no information yet".
template <class Status, std::size_t Slots>
bool fileStatus(std::array<Status, Slots>& slots, std::size_t slot, Status next) {
    constexpr auto kInitial = Status{0};
    constexpr auto kBad = Status{2};
    constexpr auto kGood = Status{3};
    const Status current = slots[slot];
    if (next == current && next != kBad) {
        return false;
    }
    if (current == kInitial && next == kGood) {
        return false;
    }
    slots[slot] = next;
    return true;
}

/// The status-array slot of a method id: the id itself for 0 and the fields' ids 1 to
/// `fieldCount`, slot 0 for every other id.
constexpr std::size_t statusSlot(tq::ServiceMethodId methodId, std::size_t fieldCount) {
    return methodId <= fieldCount ? methodId : 0;
}

}  // namespace qev::clients
