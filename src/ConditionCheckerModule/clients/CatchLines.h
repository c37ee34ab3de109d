#pragma once

#include <cstddef>

namespace qev::clients {

/// The line numbers that the caught-exception lines of a client print, one per handler: a
/// system error, another standard exception, anything else. They are those of the log
/// statements in the layout that the clients' generated sources had when the numbers were
/// fixed: they grow with the number of fields N and, for a field's reception, with its method
/// id k. Kept as numbers so that every client prints the same lines for the same field however
/// its source is laid out today.
struct CatchLines {
    unsigned systemError;
    unsigned exception;
    unsigned unknown;
};

constexpr CatchLines subscribeCatchLines(std::size_t n) {
    const auto base = static_cast<unsigned>(157 + 8 * n);
    return {base, base + 2, base + 4};
}

constexpr CatchLines unsubscribeCatchLines(std::size_t n) {
    const auto base = static_cast<unsigned>(173 + 15 * n);
    return {base, base + 2, base + 4};
}

constexpr CatchLines receiveCatchLines(std::size_t n, std::size_t k) {
    const auto base = static_cast<unsigned>(188 + 17 * n + 71 * k);
    return {base, base + 3, base + 6};
}

}  // namespace qev::clients
