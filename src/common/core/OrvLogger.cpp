#include "common/core/OrvLogger.h"

#include <cstdio>
#include <iostream>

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

OrvLogger::OrvLogger(Poco::Logger& logger) : pocoLogger_(&logger) {}

OrvLogger::~OrvLogger() = default;

OrvLogger* OrvLogger::create(const std::string& name) {
    return new OrvLogger(Poco::Logger::get(name));
}

std::string OrvLogger::decorate(std::string&& text) const {
    if (!prefixOn_) return std::move(text);
    return prefix_ + text;
}

void OrvLogger::trace(std::string text) { pocoLogger_->trace(decorate(std::move(text))); }
void OrvLogger::debug(std::string text) { pocoLogger_->debug(decorate(std::move(text))); }
void OrvLogger::information(std::string text) { pocoLogger_->information(decorate(std::move(text))); }
void OrvLogger::notice(std::string text) { pocoLogger_->notice(decorate(std::move(text))); }
void OrvLogger::warning(std::string text) { pocoLogger_->warning(decorate(std::move(text))); }
void OrvLogger::error(std::string text) { pocoLogger_->error(decorate(std::move(text))); }
void OrvLogger::critical(std::string text) { pocoLogger_->critical(decorate(std::move(text))); }
void OrvLogger::fatal(std::string text) { pocoLogger_->fatal(decorate(std::move(text))); }

void OrvLogger::verbose(std::string text) {
    if (level() > ORV_LOG_INFORMATION) pocoLogger_->information(decorate(std::move(text)));
}

void OrvLogger::setLevel(const std::string& name) {
    for (const LevelName& entry : kLevelNames) {
        if (name != entry.name) continue;
        level_.store(entry.level, std::memory_order_relaxed);
        if (entry.level == ORV_LOG_VERBOSE) {
            pocoLogger_->setLevel("information");
            return;
        }
        break;
    }
    // Known names are valid for POCO too; anything else may throw, leaving both levels.
    pocoLogger_->setLevel(name);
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
        pocoLogger_->setChannel(splitterChannel_);
    } else {
        pocoLogger_->setChannel(fileOut);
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
    if (!force) return;
    const std::string saved = logger->getLevelName();
    logger->setLevel("debug");
    logDebug(text);
    logger->setLevel(saved);
}

}  // namespace orv
