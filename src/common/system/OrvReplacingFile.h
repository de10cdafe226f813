// Replacing a file whole.
//
// The new content goes to a temporary file in the target's own directory
// (".<name>.XXXXXX", close-on-exec), which commit() flushes, syncs to disk,
// closes and renames over the target, then syncs the directory. Readers and a
// crash see either the old file or the complete new one, never a truncated
// one. Whatever fails, the temporary file is removed again: by commit() on
// its own failure, by the destructor when commit() was never reached.
//
// The replacement keeps what truncating the old file would have kept: its
// permission bits and, where the system allows, its owner and group. A new
// file gets mode 0600. A target that exists and is no regular file (a
// symbolic link, a directory, a pipe, a device) is refused, never replaced.
//
// Threading: one object belongs to one thread. Two objects may replace the
// same target at once; the later rename wins and both temporary files go.
#pragma once

#include <cstdio>
#include <string>

namespace orv {

class ReplacingFile {
public:
    ReplacingFile() = default;
    /// Abandons an uncommitted replacement: the temporary file is closed and
    /// removed, the target left as it was.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    /// Creates the temporary file for `target`. False, with the system's
    /// reason (or "not a regular file") in `reason`, when the target may not
    /// be replaced or no temporary file can be made; nothing is left behind
    /// then. A replacement begun before on this object is abandoned first.
    bool open(const std::string& target, std::string& reason);

    /// The stream to write the new content to; null unless open() succeeded
    /// and commit() has not run yet. Owned by this object: never close it.
    FILE* stream() const { return stream_; }

    /// Puts the new content in place. False, with the system's reason in
    /// `reason`, when a write, the flush, the sync, the close or the rename
    /// failed (or nothing is open): the target is then untouched and the
    /// temporary file gone. A failed sync of the directory after the rename
    /// still counts as success: the new file is complete.
    bool commit(std::string& reason);

private:
    void abandon();

    std::string target_;
    std::string tempPath_;
    FILE* stream_ = nullptr;
};

}  // namespace orv
