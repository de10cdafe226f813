#include "CapturingLogger.h"

#include <atomic>

#include <Poco/Channel.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>

#include "OrvLogger.h"

namespace orv::test {

class CapturingLogger::Sink : public Poco::Channel {
public:
    void log(const Poco::Message& message) override {
        static const char* const tags[] = {"??", "FF", "CC", "EE", "WW", "NN", "II", "DD", "TT"};
        const int priority = static_cast<int>(message.getPriority());
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back({priority >= 1 && priority <= 8 ? tags[priority] : "??", message.getText()});
    }
    std::vector<CapturedLine> lines() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<CapturedLine> lines_;
};

CapturingLogger::CapturingLogger(const std::string& level) : sink_(new Sink) {
    static std::atomic<int> counter{0};
    logger_ = OrvLogger::create("capturing-logger-" + std::to_string(++counter));
    logger_->pocoLogger().setChannel(sink_);
    logger_->setLevel(level);
    setProcessLogger(logger_);
}

CapturingLogger::~CapturingLogger() {
    setProcessLogger(nullptr);
    logger_->pocoLogger().setChannel(nullptr);
    delete logger_;
}

std::vector<CapturedLine> CapturingLogger::lines() const { return sink_->lines(); }

std::string CapturingLogger::text() const {
    std::string out;
    for (const CapturedLine& line : lines()) out += line.tag + ": " + line.text + "\n";
    return out;
}

bool CapturingLogger::has(const std::string& text) const {
    for (const CapturedLine& line : lines()) {
        if (line.text == text) return true;
    }
    return false;
}

bool CapturingLogger::has(const std::string& tag, const std::string& text) const {
    for (const CapturedLine& line : lines()) {
        if (line.tag == tag && line.text == text) return true;
    }
    return false;
}

bool CapturingLogger::contains(const std::string& fragment) const {
    for (const CapturedLine& line : lines()) {
        if (line.text.find(fragment) != std::string::npos) return true;
    }
    return false;
}

void CapturingLogger::clear() { sink_->clear(); }

}  // namespace orv::test
