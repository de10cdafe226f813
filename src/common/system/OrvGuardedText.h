// A process-wide text that one thread may change while others read it.
//
// Every access copies the whole text under the object's own lock, so a
// reader sees the text as it was before or after a change, never a torn one.
// It converts to std::string, so readers use it like a std::string value.
//
// Threading: every operation may be called from any thread. Each read copies
// the text: keep it off hot paths.
#pragma once

#include <mutex>
#include <ostream>
#include <string>

namespace orv {

class GuardedText {
public:
    GuardedText() = default;
    GuardedText(const GuardedText&) = delete;
    GuardedText& operator=(const GuardedText&) = delete;

    /// A copy of the text.
    std::string get() const;
    operator std::string() const { return get(); }

    /// Replaces the text.
    GuardedText& operator=(const std::string& text);
    GuardedText& operator=(const char* text) { return *this = std::string(text); }
    void clear() { *this = std::string(); }

    bool empty() const;

private:
    mutable std::mutex mutex_;
    std::string text_;
};

inline bool operator==(const GuardedText& a, const std::string& b) { return a.get() == b; }
inline bool operator==(const std::string& a, const GuardedText& b) { return a == b.get(); }
inline bool operator!=(const GuardedText& a, const std::string& b) { return !(a == b); }
inline bool operator!=(const std::string& a, const GuardedText& b) { return !(a == b); }
inline std::string operator+(const GuardedText& a, const std::string& b) { return a.get() + b; }
inline std::string operator+(const std::string& a, const GuardedText& b) { return a + b.get(); }
inline std::ostream& operator<<(std::ostream& out, const GuardedText& text) { return out << text.get(); }

}  // namespace orv
