// The process-wide logger and the eight level helpers.
//
// Every line the client writes goes through one orv::OrvLogger (a wrapper of a
// named Poco::Logger with its own ten-step level) and the helpers logTrace ...
// logFatal. Until the start-up creates the logger, the helpers print on
// standard output behind a two-letter tag ("II: "), so nothing logged during
// early start-up is lost.
//
// Threading: every function here may be called from any thread at any time.
// The logger pointer, the own level, the POCO level the logger filters with
// and its output channel are atomics: a line costs atomic loads and no lock
// of ours. Level and channel changes are serialised by the logger. A logger
// that was published is never freed while the process runs (see
// retireProcessLogger), and neither is any channel it wrote through, since
// other threads may still be inside a call. POCO's channels serialise their
// writes, so lines of different threads never interleave.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/ConsoleChannel.h>
#include <Poco/FileChannel.h>
#include <Poco/Message.h>
#include <Poco/SplitterChannel.h>

namespace Poco {
class Logger;
}

namespace orv {

/// Own log levels: one step more than POCO's (verbose, between debug and information).
enum OrvLogLevel : int {
    ORV_LOG_NONE = 0,
    ORV_LOG_FATAL = 1,
    ORV_LOG_CRITICAL = 2,
    ORV_LOG_ERROR = 3,
    ORV_LOG_WARNING = 4,
    ORV_LOG_NOTICE = 5,
    ORV_LOG_INFORMATION = 6,
    ORV_LOG_VERBOSE = 7,
    ORV_LOG_DEBUG = 8,
    ORV_LOG_TRACE = 9,
};

class OrvLogger {
public:
    /// A new logger over the POCO logger of that name, own level 0 (nothing passes).
    /// The caller owns it and publishes it with setProcessLogger.
    static OrvLogger* create(const std::string& name);

    OrvLogger(const OrvLogger&) = delete;
    OrvLogger& operator=(const OrvLogger&) = delete;
    ~OrvLogger();

    /// Write at the method's POCO priority. They do not test the own level; the helpers do.
    void trace(std::string text);
    void debug(std::string text);
    void information(std::string text);
    void notice(std::string text);
    void warning(std::string text);
    void error(std::string text);
    void critical(std::string text);
    void fatal(std::string text);
    /// Information priority, but only when the own level is above 6.
    void verbose(std::string text);

    /// Sets the own level and POCO's level from a level name ("trace" ... "none",
    /// exact case). Any other text leaves the own level and is handed to POCO's
    /// parser, which accepts names in any case and 1..8, and otherwise throws
    /// Poco::InvalidArgumentException (then neither level changes). Lines
    /// written meanwhile by other threads are tested against the old or the
    /// new level.
    void setLevel(const std::string& name);
    /// The own level's name; "none" for 0 and for any value outside 1..9.
    std::string getLevelName() const;
    int level() const { return level_.load(std::memory_order_relaxed); }

    /// Every later text is led by this text and one blank.
    void setPrefix(const std::string& text);

    /// Creates the console channel (standard output) without attaching it.
    void setConsoleChannel();
    /// Attaches the console channel alone, with the pattern "%q%q: %t".
    void setConsoleFormatter();
    /// Creates the rotating file channel and attaches it (and the console
    /// channel, when one exists, behind it). Rotation is in kilobytes, the
    /// purge count the number of archived files kept; both decimal texts.
    void setFileChannel(const std::string& path, const std::string& rotationKb,
                        const std::string& purgeCount, const std::string& pattern);
    /// Makes `channel` (null: none) the channel every line goes to, and the
    /// POCO logger's channel. The former channel stays alive with this object.
    void setChannel(Poco::Channel::Ptr channel);
    /// Closes the file channel, the console channel and the POCO logger's channel.
    void close();

    /// Writes a debug line whatever the levels say (the line of logDebugForced).
    void forceDebug(std::string text);

    /// The POCO logger whose name is the lines' source and whose level mirrors
    /// the logger's. Lines do not pass through it: change its level and
    /// channel only through setLevel and setChannel.
    Poco::Logger& pocoLogger() const { return *pocoLogger_; }

private:
    explicit OrvLogger(Poco::Logger& logger);
    std::string decorate(std::string&& text) const;
    /// Hands the line to the channel when the POCO level lets it pass.
    void write(Poco::Message::Priority priority, std::string&& text);
    void writeUnfiltered(Poco::Message::Priority priority, std::string&& text);

    Poco::AutoPtr<Poco::FileChannel> fileChannel_;
    Poco::AutoPtr<Poco::ConsoleChannel> consoleChannel_;
    Poco::AutoPtr<Poco::SplitterChannel> splitterChannel_;
    Poco::Logger* pocoLogger_;
    std::atomic<int> level_{ORV_LOG_NONE};
    bool prefixOn_ = false;
    std::string prefix_;
    std::atomic<int> pocoLevel_;                // the POCO level lines are tested against
    std::atomic<Poco::Channel*> output_{nullptr};  // owned through attached_
    std::mutex changeMutex_;                    // level and channel changes
    std::vector<Poco::Channel::Ptr> attached_;  // every channel ever set: writers may still be in one
};

namespace detail {
extern std::atomic<OrvLogger*> processLogger;
/// printf-style write of "TAG: text\n" on standard output, up to the first NUL.
void printFallback(const char* tag, const std::string& text);
}  // namespace detail

/// Whether the trace, information and notice helpers print when no logger exists.
/// True for the whole life of the process.
inline constexpr bool verboseFallback = true;

/// The process-wide logger; null until the start-up creates it.
inline OrvLogger* processLogger() { return detail::processLogger.load(std::memory_order_acquire); }
/// Publishes (or clears) the process-wide logger. Start-up only.
void setProcessLogger(OrvLogger* logger);
/// Withdraws the process-wide logger (the helpers then print on standard
/// output) and keeps the object alive until the process ends: other threads
/// may still be writing through the pointer they read. Start-up and shutdown.
void retireProcessLogger();

/// True when a line of a helper whose threshold is `above` would be written:
/// no logger yet (the fallback prints), or the own level is above it.
/// This is the test call sites make before they build a text.
inline bool logLevelAbove(int above) {
    OrvLogger* logger = processLogger();
    return logger == nullptr || logger->level() > above;
}

#define ORV_DEFINE_LOG_HELPER(fn, above, tag, method, fallbackAlways)      \
    inline void fn(const std::string& text) {                             \
        OrvLogger* logger = processLogger();                              \
        if (logger == nullptr) {                                          \
            if ((fallbackAlways) || verboseFallback)                      \
                detail::printFallback(tag, text);                         \
            return;                                                       \
        }                                                                 \
        if (logger->level() > (above)) logger->method(text);              \
    }
ORV_DEFINE_LOG_HELPER(logTrace, 8, "TT", trace, false)
ORV_DEFINE_LOG_HELPER(logDebug, 7, "DD", debug, true)
ORV_DEFINE_LOG_HELPER(logInfo, 5, "II", information, false)
ORV_DEFINE_LOG_HELPER(logNotice, 4, "NN", notice, false)
ORV_DEFINE_LOG_HELPER(logWarning, 3, "WW", warning, true)
ORV_DEFINE_LOG_HELPER(logError, 2, "EE", error, true)
ORV_DEFINE_LOG_HELPER(logCritical, 1, "CC", critical, true)
ORV_DEFINE_LOG_HELPER(logFatal, 0, "FF", fatal, true)
#undef ORV_DEFINE_LOG_HELPER

/// The same levels for an explicit logger (null: nothing). Trace and debug
/// test the own level; the others leave the decision to POCO's level.
void logTraceTo(OrvLogger* logger, const std::string& text);
void logDebugTo(OrvLogger* logger, const std::string& text);
void logInfoTo(OrvLogger* logger, const std::string& text);
void logNoticeTo(OrvLogger* logger, const std::string& text);
void logWarningTo(OrvLogger* logger, const std::string& text);
void logErrorTo(OrvLogger* logger, const std::string& text);
void logCriticalTo(OrvLogger* logger, const std::string& text);

/// Writes a debug line even above the debug level when `force` is set; the
/// logger's level is left as it is. Requires the logger to exist.
void logDebugForced(const std::string& text, bool force);

}  // namespace orv

/// Trace and debug lines whose text is built only when it will be written.
#define ORV_LOG_TRACE(textExpr)                                   \
    do {                                                          \
        if (::orv::logLevelAbove(8)) ::orv::logTrace(textExpr);   \
    } while (0)
#define ORV_LOG_DEBUG(textExpr)                                   \
    do {                                                          \
        if (::orv::logLevelAbove(7)) ::orv::logDebug(textExpr);   \
    } while (0)
