#pragma once

#include <ara/log/common.h>

#include <string>

namespace ara::log {

class LogCapture;

namespace backend {

bool isEnabled(LogLevel level) noexcept;
void send(const std::string& contextId, LogLevel level, const std::string& text);
/// Installs (or, with nullptr, removes) the capture; returns the threshold that stood before.
LogLevel installCapture(LogCapture* capture, LogLevel threshold);
void restoreThreshold(LogLevel threshold);
void setThreshold(LogLevel threshold);

}  // namespace backend
}  // namespace ara::log
