#pragma once

#include <cstddef>

namespace qev::clients {

/// The line numbers that the caught-exception lines of a client print, one per handler: a
/// system error, another standard exception, anything else. They are fixed per operation and
/// field, growing with the client's number of fields N and, for a reception, with the field's
/// method id k, so that a line of a field log tells the operation and the field it came from in
/// every client alike, however the client's source is laid out.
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
