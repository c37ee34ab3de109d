#pragma once

#include <tq/log/LogLevel.h>
#include <tq/log/LoggerBase.h>

#include <memory>

namespace tq::log {

class HasLogger;

namespace detail {
// The logger a log statement writes to: a logger pointer, a shared logger, or the logger of a
// HasLogger owner; null when there is none yet.
inline LoggerBase* logTarget(LoggerBase* logger) noexcept {
    return logger;
}
template <typename Logger>
LoggerBase* logTarget(const std::shared_ptr<Logger>& logger) noexcept {
    return logger.get();
}
LoggerBase* logTarget(const HasLogger& owner) noexcept;  // defined in HasLogger.h

inline bool isEnabled(LoggerBase* logger, LogLevel level) {
    return logger != nullptr && logger->isLogEnabled(level);
}
}  // namespace detail

}  // namespace tq::log

/// One log statement: `TQ_LOG(source, level) << a << b;` where source is a HasLogger (`*this`),
/// a LoggerBase pointer or a shared logger. When the source has no logger or the level is off,
/// nothing after the first `<<` is evaluated and no line is built. The source is evaluated once
/// and lives to the end of the statement (a temporary shared logger included); the level may be
/// evaluated twice. The empty branch keeps a following `else` bound to the caller's `if`.
#define TQ_LOG(source, level)                                                                 \
    if (auto&& tqLogSource_ = (source);                                                       \
        !::tq::log::detail::isEnabled(::tq::log::detail::logTarget(tqLogSource_), (level))) { \
    } else                                                                                    \
        ::tq::log::detail::logTarget(tqLogSource_)->getLogStream(level)

#define TQ_LOG_FATAL(source) TQ_LOG(source, ::tq::log::LogLevel::FATAL)
#define TQ_LOG_ERROR(source) TQ_LOG(source, ::tq::log::LogLevel::ERROR)
#define TQ_LOG_WARN(source) TQ_LOG(source, ::tq::log::LogLevel::WARNING)
#define TQ_LOG_INFO(source) TQ_LOG(source, ::tq::log::LogLevel::INFO)
#define TQ_LOG_DEBUG(source) TQ_LOG(source, ::tq::log::LogLevel::DEBUG)
#define TQ_LOG_VERBOSE(source) TQ_LOG(source, ::tq::log::LogLevel::VERBOSE)
