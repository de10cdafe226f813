// A process logger for tests that keeps every written line in memory and lets
// a test wait, with a generous time-out, until another thread wrote a line.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <Poco/AutoPtr.h>

namespace orv {
class OrvLogger;
}

namespace orv::test {

/// One written line: the two-letter level tag ("TT", "DD", "II", "NN", "WW",
/// "EE", "CC", "FF") and its text.
struct CapturedLine {
    std::string tag;
    std::string text;
};

/// Creates an OrvLogger at the given level over a POCO logger of its own,
/// publishes it as the process logger and collects its lines; the destructor
/// withdraws and deletes it. One at a time per process; threads that log must
/// be gone before it is destroyed. Lines may be written from any thread.
class CapturingLogger {
public:
    explicit CapturingLogger(const std::string& level = "trace");
    ~CapturingLogger();
    CapturingLogger(const CapturingLogger&) = delete;
    CapturingLogger& operator=(const CapturingLogger&) = delete;

    std::vector<CapturedLine> lines() const;
    /// Every line as "TAG: text\n", in order.
    std::string text() const;
    /// True when a line with exactly this text was written (at any level).
    bool has(const std::string& text) const;
    /// True when a line with exactly this tag and text was written.
    bool has(const std::string& tag, const std::string& text) const;
    /// True when some line's text contains the fragment.
    bool contains(const std::string& fragment) const;
    /// The texts of the lines that contain the fragment, in order.
    std::vector<std::string> matching(const std::string& fragment) const;
    /// How many lines have exactly this text.
    int count(const std::string& text) const;
    /// Waits until at least `times` lines have exactly this text; false after the time-out.
    bool waitFor(const std::string& text, int times = 1, int timeoutMs = 20000) const;
    void clear();

    OrvLogger& logger() { return *logger_; }

    class Sink;

private:
    OrvLogger* logger_;
    Poco::AutoPtr<Sink> sink_;
};

}  // namespace orv::test
