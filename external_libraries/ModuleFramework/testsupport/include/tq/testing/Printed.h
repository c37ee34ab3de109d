#pragma once

#include <tq/log/LogStream.h>

#include <string>

namespace tq::testing {

/// The text a value writes into a log line (a line without a logger goes nowhere).
template <typename T>
std::string printed(const T& value) {
    log::LogStream stream(nullptr, log::LogLevel::INFO);
    stream << value;
    return stream.str();
}

}  // namespace tq::testing
