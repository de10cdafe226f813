#include "common/core/OrvLogger.h"

#include <cstdio>
#include <iostream>
#include <memory>

#include <Poco/FormattingChannel.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>
#include <Poco/PatternFormatter.h>

namespace orv {

namespace detail {
std::atomic<OrvLogger*> processLogger{nullptr};

void printFallback(const char* tag, const std::string& text) {
    std::printf("%s: %s\n", tag, text.c_str());
}
}  // namespace detail

void setProcessLogger(OrvLogger* logger) {
    detail::processLogger.store(logger, std::memory_order_release);
}

void retireProcessLogger() {
    // Never destroyed, like the loggers it keeps: threads may log during exit.
    struct Retired {
        std::mutex mutex;
        std::vector<std::unique_ptr<OrvLogger>> loggers;
    };
    static Retired* retired = new Retired;
    OrvLogger* logger = detail::processLogger.exchange(nullptr, std::memory_order_acq_rel);
    if (logger == nullptr) return;
    std::lock_guard<std::mutex> lock(retired->mutex);
    retired->loggers.emplace_back(logger);
}

namespace {

struct LevelName {
    const char* name;
    int level;
};

// Order matters: setLevel compares in this order.
constexpr LevelName kLevelNames[] = {
    {"trace", ORV_LOG_TRACE},     {"debug", ORV_LOG_DEBUG},       {"verbose", ORV_LOG_VERBOSE},
    {"information", ORV_LOG_INFORMATION}, {"notice", ORV_LOG_NOTICE}, {"warning", ORV_LOG_WARNING},
    {"error", ORV_LOG_ERROR},     {"critical", ORV_LOG_CRITICAL}, {"fatal", ORV_LOG_FATAL},
    {"none", ORV_LOG_NONE},
};

const char* const kConsolePattern = "%q%q: %t";

Poco::AutoPtr<Poco::PatternFormatter> makeFormatter(const std::string& pattern) {
    Poco::AutoPtr<Poco::PatternFormatter> formatter(new Poco::PatternFormatter);
    formatter->setProperty("pattern", pattern);
    formatter->setProperty("times", "local");
    return formatter;
}

}  // namespace

OrvLogger::OrvLogger(Poco::Logger& logger) : pocoLogger_(&logger), pocoLevel_(logger.getLevel()) {}

OrvLogger::~OrvLogger() = default;

OrvLogger* OrvLogger::create(const std::string& name) {
    return new OrvLogger(Poco::Logger::get(name));
}

std::string OrvLogger::decorate(std::string&& text) const {
    if (!prefixOn_) return std::move(text);
    return prefix_ + text;
}

// What Poco::Logger::log does, but with the level and channel read atomically:
// POCO's own fields are plain and change while other threads log.
void OrvLogger::write(Poco::Message::Priority priority, std::string&& text) {
    if (pocoLevel_.load(std::memory_order_relaxed) < priority) return;
    writeUnfiltered(priority, std::move(text));
}

void OrvLogger::writeUnfiltered(Poco::Message::Priority priority, std::string&& text) {
    Poco::Channel* channel = output_.load(std::memory_order_acquire);
    if (channel == nullptr) return;
    channel->log(Poco::Message(pocoLogger_->name(), decorate(std::move(text)), priority));
}

void OrvLogger::trace(std::string text) { write(Poco::Message::PRIO_TRACE, std::move(text)); }
void OrvLogger::debug(std::string text) { write(Poco::Message::PRIO_DEBUG, std::move(text)); }
void OrvLogger::information(std::string text) { write(Poco::Message::PRIO_INFORMATION, std::move(text)); }
void OrvLogger::notice(std::string text) { write(Poco::Message::PRIO_NOTICE, std::move(text)); }
void OrvLogger::warning(std::string text) { write(Poco::Message::PRIO_WARNING, std::move(text)); }
void OrvLogger::error(std::string text) { write(Poco::Message::PRIO_ERROR, std::move(text)); }
void OrvLogger::critical(std::string text) { write(Poco::Message::PRIO_CRITICAL, std::move(text)); }
void OrvLogger::fatal(std::string text) { write(Poco::Message::PRIO_FATAL, std::move(text)); }

void OrvLogger::verbose(std::string text) {
    if (level() > ORV_LOG_INFORMATION) write(Poco::Message::PRIO_INFORMATION, std::move(text));
}

void OrvLogger::forceDebug(std::string text) { writeUnfiltered(Poco::Message::PRIO_DEBUG, std::move(text)); }

void OrvLogger::setLevel(const std::string& name) {
    const LevelName* known = nullptr;
    for (const LevelName& entry : kLevelNames) {
        if (name == entry.name) {
            known = &entry;
            break;
        }
    }
    // Parsed before anything changes: an unknown word throws and leaves both levels.
    const int pocoLevel = known != nullptr && known->level == ORV_LOG_VERBOSE
                              ? static_cast<int>(Poco::Message::PRIO_INFORMATION)
                              : Poco::Logger::parseLevel(name);
    std::lock_guard<std::mutex> lock(changeMutex_);
    if (known != nullptr) level_.store(known->level, std::memory_order_relaxed);
    pocoLevel_.store(pocoLevel, std::memory_order_relaxed);
    pocoLogger_->setLevel(pocoLevel);
}

std::string OrvLogger::getLevelName() const {
    const int current = level();
    for (const LevelName& entry : kLevelNames) {
        if (entry.level == current) return entry.name;
    }
    return "none";
}

void OrvLogger::setPrefix(const std::string& text) {
    prefix_ = text + " ";
    prefixOn_ = true;
}

void OrvLogger::setConsoleChannel() {
    consoleChannel_ = new Poco::ConsoleChannel(std::cout);
}

void OrvLogger::setConsoleFormatter() {
    if (consoleChannel_.isNull()) setConsoleChannel();
    Poco::AutoPtr<Poco::FormattingChannel> channel(
        new Poco::FormattingChannel(makeFormatter(kConsolePattern), consoleChannel_));
    setChannel(channel);
}

void OrvLogger::setChannel(Poco::Channel::Ptr channel) {
    std::lock_guard<std::mutex> lock(changeMutex_);
    if (!channel.isNull()) attached_.push_back(channel);
    output_.store(channel.get(), std::memory_order_release);
    pocoLogger_->setChannel(channel);
}

void OrvLogger::setFileChannel(const std::string& path, const std::string& rotationKb,
                               const std::string& purgeCount, const std::string& pattern) {
    fileChannel_ = new Poco::FileChannel;
    fileChannel_->setProperty("path", path);
    fileChannel_->setProperty("rotation", rotationKb + " K");
    fileChannel_->setProperty("archive", "timestamp");
    fileChannel_->setProperty("purgeCount", purgeCount);

    Poco::AutoPtr<Poco::FormattingChannel> fileOut(
        new Poco::FormattingChannel(makeFormatter(pattern), fileChannel_));
    if (!consoleChannel_.isNull()) {
        splitterChannel_ = new Poco::SplitterChannel;
        splitterChannel_->addChannel(fileOut);
        Poco::AutoPtr<Poco::FormattingChannel> consoleOut(
            new Poco::FormattingChannel(makeFormatter(kConsolePattern), consoleChannel_));
        splitterChannel_->addChannel(consoleOut);
        setChannel(splitterChannel_);
    } else {
        setChannel(fileOut);
    }
}

void OrvLogger::close() {
    if (!fileChannel_.isNull()) fileChannel_->close();
    if (!consoleChannel_.isNull()) consoleChannel_->close();
    pocoLogger_->close();
}

void logTraceTo(OrvLogger* logger, const std::string& text) {
    if (logger != nullptr && logger->level() > ORV_LOG_DEBUG) logger->trace(text);
}
void logDebugTo(OrvLogger* logger, const std::string& text) {
    if (logger != nullptr && logger->level() > ORV_LOG_VERBOSE) logger->debug(text);
}
void logInfoTo(OrvLogger* logger, const std::string& text) {
    if (logger != nullptr) logger->information(text);
}
void logNoticeTo(OrvLogger* logger, const std::string& text) {
    if (logger != nullptr) logger->notice(text);
}
void logWarningTo(OrvLogger* logger, const std::string& text) {
    if (logger != nullptr) logger->warning(text);
}
void logErrorTo(OrvLogger* logger, const std::string& text) {
    if (logger != nullptr) logger->error(text);
}
void logCriticalTo(OrvLogger* logger, const std::string& text) {
    if (logger != nullptr) logger->critical(text);
}

void logDebugForced(const std::string& text, bool force) {
    OrvLogger* logger = processLogger();
    if (logger == nullptr) return;
    if (logger->level() > ORV_LOG_DEBUG) {
        logDebug(text);
        return;
    }
    // Written past the filters rather than by lowering the shared level,
    // which concurrent callers could leave lowered.
    if (force) logger->forceDebug(text);
}

}  // namespace orv
