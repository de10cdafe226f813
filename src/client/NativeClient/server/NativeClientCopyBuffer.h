// Joins the server's clipboard text from its numbered fragments (type 206).
//
// A transfer starts with fragment 1 and must go on with 2, 3, ... up to its
// total, every fragment naming the same total. A fragment out of that order
// (lost, repeated, late, above its total, or number 0) drops the transfer
// that is under way and is refused; the next fragment 1 starts afresh.
//
// Threading: one connection's thread only; no lock.
#pragma once

#include <cstddef>
#include <string>

namespace orv {

class NativeClientCopyBuffer {
public:
    enum class Result {
        Taken,     ///< appended; the text is not complete yet
        Complete,  ///< the last fragment: the whole text is in `text`
        Refused,   ///< out of order or inconsistent; any transfer under way is dropped
    };

    /// Adds fragment `number` of `total`. On Complete, `text` receives the
    /// joined text and the buffer is empty again.
    Result add(int number, int total, const std::string& data, std::string& text);
    /// Drops a transfer under way.
    void clear();
    /// Bytes joined so far.
    std::size_t size() const { return buffer_.size(); }

private:
    std::string buffer_;
    int lastNumber_ = 0;  // 0: no transfer under way
    int total_ = 0;
};

}  // namespace orv
