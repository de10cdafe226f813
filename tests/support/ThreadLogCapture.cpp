#include "ThreadLogCapture.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <Poco/Channel.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>

#include "OrvLogger.h"

namespace orv::test {

class ThreadLogCapture::Sink : public Poco::Channel {
public:
    void log(const Poco::Message& msg) override {
        static const char* const tags[] = {"??", "FF", "CC", "EE", "WW", "NN", "II", "DD", "TT"};
        const int prio = msg.getPriority();
        const char* tag = (prio >= 1 && prio <= 8) ? tags[prio] : tags[0];
        {
            std::lock_guard<std::mutex> lock(mutex);
            lines.push_back(std::string(tag) + "|" + msg.getText());
        }
        changed.notify_all();
    }

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<std::string> lines;
};

namespace {
std::string textOf(const std::string& line) { return line.substr(3); }
}  // namespace

ThreadLogCapture::ThreadLogCapture(const std::string& level) : sink_(new Sink) {
    static std::atomic<int> counter{0};
    logger_ = OrvLogger::create("thread-log-capture-" + std::to_string(++counter));
    logger_->pocoLogger().setChannel(sink_);
    logger_->setLevel(level);
    setProcessLogger(logger_);
}

ThreadLogCapture::~ThreadLogCapture() {
    setProcessLogger(nullptr);
    logger_->pocoLogger().setChannel(nullptr);
    delete logger_;
}

std::vector<std::string> ThreadLogCapture::lines() const {
    std::lock_guard<std::mutex> lock(sink_->mutex);
    return sink_->lines;
}

std::vector<std::string> ThreadLogCapture::matching(const std::string& fragment) const {
    std::vector<std::string> found;
    for (const std::string& line : lines())
        if (textOf(line).find(fragment) != std::string::npos) found.push_back(textOf(line));
    return found;
}

int ThreadLogCapture::count(const std::string& text) const {
    int n = 0;
    for (const std::string& line : lines())
        if (textOf(line) == text) ++n;
    return n;
}

bool ThreadLogCapture::waitFor(const std::string& text, int times, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(sink_->mutex);
    return sink_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        int n = 0;
        for (const std::string& line : sink_->lines)
            if (textOf(line) == text) ++n;
        return n >= times;
    });
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void ThreadLogCapture::clear() {
    std::lock_guard<std::mutex> lock(sink_->mutex);
    sink_->lines.clear();
}

}  // namespace orv::test
