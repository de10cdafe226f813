#include "support/CapturingLogger.h"

#include <atomic>
#include <chrono>
#include <condition_variable>

#include <Poco/Channel.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>

#include "common/core/OrvLogger.h"

namespace orv::test {

class CapturingLogger::Sink : public Poco::Channel {
public:
    void log(const Poco::Message& message) override {
        static const char* const tags[] = {"??", "FF", "CC", "EE", "WW", "NN", "II", "DD", "TT"};
        const int priority = static_cast<int>(message.getPriority());
        {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back({priority >= 1 && priority <= 8 ? tags[priority] : "??", message.getText()});
        }
        changed_.notify_all();
    }
    std::vector<CapturedLine> lines() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    bool waitFor(const std::string& text, int times, int timeoutMs) const {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            int n = 0;
            for (const CapturedLine& line : lines_)
                if (line.text == text) ++n;
            return n >= times;
        });
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.clear();
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<CapturedLine> lines_;
};

CapturingLogger::CapturingLogger(const std::string& level) : sink_(new Sink) {
    static std::atomic<int> counter{0};
    logger_ = OrvLogger::create("capturing-logger-" + std::to_string(++counter));
    logger_->setChannel(sink_);
    logger_->setLevel(level);
    setProcessLogger(logger_);
}

CapturingLogger::~CapturingLogger() {
    setProcessLogger(nullptr);
    logger_->setChannel(nullptr);
    delete logger_;
}

std::vector<CapturedLine> CapturingLogger::lines() const { return sink_->lines(); }

std::string CapturingLogger::text() const {
    std::string out;
    for (const CapturedLine& line : lines()) out += line.tag + ": " + line.text + "\n";
    return out;
}

bool CapturingLogger::has(const std::string& text) const { return count(text) > 0; }

bool CapturingLogger::has(const std::string& tag, const std::string& text) const {
    for (const CapturedLine& line : lines()) {
        if (line.tag == tag && line.text == text) return true;
    }
    return false;
}

bool CapturingLogger::contains(const std::string& fragment) const { return !matching(fragment).empty(); }

std::vector<std::string> CapturingLogger::matching(const std::string& fragment) const {
    std::vector<std::string> found;
    for (const CapturedLine& line : lines())
        if (line.text.find(fragment) != std::string::npos) found.push_back(line.text);
    return found;
}

int CapturingLogger::count(const std::string& text) const {
    int n = 0;
    for (const CapturedLine& line : lines())
        if (line.text == text) ++n;
    return n;
}

bool CapturingLogger::waitFor(const std::string& text, int times, int timeoutMs) const {
    return sink_->waitFor(text, times, timeoutMs);
}

void CapturingLogger::clear() { sink_->clear(); }

}  // namespace orv::test
