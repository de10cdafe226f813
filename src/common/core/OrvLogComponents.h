// Log components: named bits of a 64-bit mask that a line can belong to.
//
// A user who selects a component for debugging (or tracing) gets that
// component's debug (or debug and trace) lines as information lines, led by
// the selected component names and ":", without raising the whole logger's
// level. Lines of other levels keep their level but get the same lead.
//
// Threading: the table is constant; the three selection masks are atomics set
// by the start-up and read by every thread without a lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <string>

#include "common/core/OrvLogger.h"

namespace orv {

inline constexpr uint64_t LOG_BROKER = 1ULL << 0;
inline constexpr uint64_t LOG_COPY = 1ULL << 1;
inline constexpr uint64_t LOG_PASTE = 1ULL << 2;
inline constexpr uint64_t LOG_VH = 1ULL << 3;
inline constexpr uint64_t LOG_LOSSLESS = 1ULL << 4;
inline constexpr uint64_t LOG_QOS = 1ULL << 5;
inline constexpr uint64_t LOG_DECODER = 1ULL << 6;
inline constexpr uint64_t LOG_KISOK = 1ULL << 7;
inline constexpr uint64_t LOG_AUTH = 1ULL << 32;
inline constexpr uint64_t LOG_CONF = 1ULL << 33;
inline constexpr uint64_t LOG_KB = 1ULL << 34;
inline constexpr uint64_t LOG_NET = 1ULL << 35;
inline constexpr uint64_t LOG_SMGNT = 1ULL << 36;
inline constexpr uint64_t LOG_SSL = 1ULL << 37;
inline constexpr uint64_t LOG_OTHER = 1ULL << 41;
inline constexpr uint64_t LOG_QTGUI = 1ULL << 42;
inline constexpr uint64_t LOG_JS = 1ULL << 43;

struct LogComponentRow {
    uint64_t mask;
    const char* name;
};

/// The component table in its own order (not bit order: NET follows SSL),
/// ended by a row with mask 0. Plain characters, so that entries built before
/// main can log through it whatever the order of static construction.
extern const LogComponentRow logComponentTable[];

/// Components selected for verbose output (read only by isTopicVerbose).
extern std::atomic<uint64_t> verboseComponentMask;
/// Components whose debug lines become information lines.
extern std::atomic<uint64_t> debugComponentMask;
/// Components whose debug and trace lines become information lines.
extern std::atomic<uint64_t> traceComponentMask;

/// All 64 bits for exactly "ALL"; otherwise the bits of the listed names
/// (comma separated, blanks trimmed, exact case; unknown names ignored).
uint64_t parseLogTopics(const std::string& text);

/// Names of the mask's components selected in the trace mask (traced) or the
/// debug mask, joined by "," in table order; empty when none is.
std::string logTopicNames(uint64_t mask, bool traced);

bool isTopicTraced(uint64_t mask);
bool isTopicDebugged(uint64_t mask);
bool isTopicVerbose(uint64_t mask);

/// One empty name, then every name of the table in table order.
std::list<std::string> logComponentNames();

/// The mask's bits selected for debug or trace output (0: plain line).
inline uint64_t selectedTopics(uint64_t mask) {
    return mask & (debugComponentMask.load(std::memory_order_relaxed) |
                   traceComponentMask.load(std::memory_order_relaxed));
}
inline bool topicTraced(uint64_t mask) {
    return (mask & traceComponentMask.load(std::memory_order_relaxed)) != 0;
}

/// The lead of a selected component's line: its names and ":".
inline std::string topicLead(uint64_t mask) { return logTopicNames(mask, topicTraced(mask)) + ":"; }

}  // namespace orv

// The component rule, one macro per level. textExpr is built only when the
// line will be written.
#define ORV_LOG_DEBUG_C(mask, textExpr)                                          \
    do {                                                                         \
        const uint64_t orvLogMask_ = (mask);                                     \
        if (::orv::selectedTopics(orvLogMask_) != 0) {                           \
            if (::orv::logLevelAbove(5))                                         \
                ::orv::logInfo(::orv::topicLead(orvLogMask_) + (textExpr));      \
        } else if (::orv::logLevelAbove(7)) {                                    \
            ::orv::logDebug(textExpr);                                           \
        }                                                                        \
    } while (0)

#define ORV_LOG_TRACE_C(mask, textExpr)                                          \
    do {                                                                         \
        const uint64_t orvLogMask_ = (mask);                                     \
        if (::orv::topicTraced(orvLogMask_)) {                                   \
            if (::orv::logLevelAbove(5))                                         \
                ::orv::logInfo(::orv::logTopicNames(orvLogMask_, true) + ":" + (textExpr)); \
        } else if (::orv::logLevelAbove(8)) {                                    \
            ::orv::logTrace(textExpr);                                           \
        }                                                                        \
    } while (0)

// The same rules for lines that are written only once a logger exists: before
// that, their plain debug (trace) form is dropped instead of printed on
// standard output. Configuration change lines follow this form.
#define ORV_LOG_DEBUG_C_LOGGED(mask, textExpr)                                   \
    do {                                                                         \
        const uint64_t orvLogMask_ = (mask);                                     \
        if (::orv::selectedTopics(orvLogMask_) != 0) {                           \
            if (::orv::logLevelAbove(5))                                         \
                ::orv::logInfo(::orv::topicLead(orvLogMask_) + (textExpr));      \
        } else if (::orv::processLogger() != nullptr && ::orv::logLevelAbove(7)) { \
            ::orv::logDebug(textExpr);                                           \
        }                                                                        \
    } while (0)

#define ORV_LOG_TRACE_C_LOGGED(mask, textExpr)                                   \
    do {                                                                         \
        const uint64_t orvLogMask_ = (mask);                                     \
        if (::orv::topicTraced(orvLogMask_)) {                                   \
            if (::orv::logLevelAbove(5))                                         \
                ::orv::logInfo(::orv::logTopicNames(orvLogMask_, true) + ":" + (textExpr)); \
        } else if (::orv::processLogger() != nullptr && ::orv::logLevelAbove(8)) { \
            ::orv::logTrace(textExpr);                                           \
        }                                                                        \
    } while (0)

#define ORV_LOG_LEVEL_C_(fn, above, mask, textExpr)                              \
    do {                                                                         \
        const uint64_t orvLogMask_ = (mask);                                     \
        if (::orv::logLevelAbove(above)) {                                       \
            if (::orv::selectedTopics(orvLogMask_) != 0)                         \
                ::orv::fn(::orv::topicLead(orvLogMask_) + (textExpr));           \
            else                                                                 \
                ::orv::fn(textExpr);                                             \
        }                                                                        \
    } while (0)

#define ORV_LOG_INFO_C(mask, textExpr) ORV_LOG_LEVEL_C_(logInfo, 5, mask, textExpr)
#define ORV_LOG_NOTICE_C(mask, textExpr) ORV_LOG_LEVEL_C_(logNotice, 4, mask, textExpr)
#define ORV_LOG_WARNING_C(mask, textExpr) ORV_LOG_LEVEL_C_(logWarning, 3, mask, textExpr)
#define ORV_LOG_ERROR_C(mask, textExpr) ORV_LOG_LEVEL_C_(logError, 2, mask, textExpr)
#define ORV_LOG_CRITICAL_C(mask, textExpr) ORV_LOG_LEVEL_C_(logCritical, 1, mask, textExpr)
#define ORV_LOG_FATAL_C(mask, textExpr) ORV_LOG_LEVEL_C_(logFatal, 0, mask, textExpr)
