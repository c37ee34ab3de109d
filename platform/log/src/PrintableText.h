#pragma once

#include <string>
#include <string_view>

namespace ara::log::backend {

/// Appends the text to `out` as one console line shows it: control characters (below 0x20, DEL and the C1
/// controls), the line and paragraph separators U+2028 and U+2029, and the bidirectional marks,
/// embeddings, overrides and isolates are written as "\xNN" or "\uNNNN", and so is every byte
/// that is no part of valid UTF-8. Whatever a message carries, its line stays one line and
/// reads in the order it was written. Other text passes unchanged.
void appendPrintable(std::string& out, std::string_view text);

}  // namespace ara::log::backend
