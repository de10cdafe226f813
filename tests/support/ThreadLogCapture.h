// A process logger for the thread tests that keeps every line in memory and
// lets a test wait, with a generous time-out, until a line was written by
// another thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <Poco/AutoPtr.h>

namespace orv {
class OrvLogger;
}

namespace orv::test {

class ThreadLogCapture {
public:
    /// Publishes a new logger at the given level as the process logger. One
    /// at a time; threads that log must be gone before it is destroyed.
    explicit ThreadLogCapture(const std::string& level = "trace");
    ~ThreadLogCapture();
    ThreadLogCapture(const ThreadLogCapture&) = delete;
    ThreadLogCapture& operator=(const ThreadLogCapture&) = delete;

    /// Every line so far as "TAG|text" (TAG: TT, DD, II, NN, WW, EE, CC, FF).
    std::vector<std::string> lines() const;
    /// The texts of the lines so far that contain the fragment, in order.
    std::vector<std::string> matching(const std::string& fragment) const;
    /// How many lines have exactly this text.
    int count(const std::string& text) const;
    bool has(const std::string& text) const { return count(text) > 0; }
    /// Waits until at least `times` lines have exactly this text; false after the time-out.
    bool waitFor(const std::string& text, int times = 1, int timeoutMs = 20000) const;
    void clear();

    class Sink;

private:
    OrvLogger* logger_;
    Poco::AutoPtr<Sink> sink_;
};

/// Polls the condition (every millisecond) until it holds; false after the time-out.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 20000);

}  // namespace orv::test
