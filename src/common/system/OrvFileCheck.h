// File checks and the safe open.
//
// Every file the program did not create itself is checked here before use
// (checkFileAttributes, checkDirAttributes) and opened only through safeOpen
// or safeFopen, which refuse symbolic links, directories, devices, sockets
// and unexpected pipes. Checks answer with one result bit instead of
// throwing, and every unexpected system error is logged with the name of the
// check that met it.
//
// Every descriptor opened here carries close-on-exec, so none of them leaks
// into a program the client starts.
//
// Threading: all functions are reentrant and keep no state; they may be
// called from any thread and before the logger exists. A file may change
// between a check and a later open: callers that must be sure open with
// safeFopen, which examines the opened descriptor itself. The error number
// after a failure is the one the system left.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace orv {

/// The kind of check. Any other value behaves like IS_EXISTING.
enum FileCheck : int {
    IS_EXISTING = 0,        ///< a regular file (directory: a directory)
    IS_NOT_EMPTY = 1,       ///< a regular file of non-zero size (refused for directories)
    IS_EXECUTABLE = 2,      ///< owner-execute bit set
    IS_DIRECTORY = 3,       ///< the path is a directory
    IS_READABLE = 4,        ///< owner-read bit set
    IS_WRITABLE = 5,        ///< owner-write bit set (files: and a trial open for appending succeeds)
    IS_GROUP_WRITABLE = 6,  ///< group-write bit set
    IS_GROUP_READABLE = 7,  ///< group-read bit set
    IS_FS_ELEMENT = 8,      ///< anything that exists (refused for directories)
    IS_SETUID_ROOT = 9,     ///< owned by user 0 with the set-user-id bit
};

/// The result of a check: 0 passed, otherwise the single bit of the reason
/// found first. writeFileBuffer uses the same bits.
enum FileCheckResult : int32_t {
    CHECK_OK = 0,
    CHECK_NOT_FOUND = 1,          ///< missing or cannot be examined
    CHECK_NOT_REGULAR = 2,        ///< exists but is no regular file
    CHECK_EMPTY = 4,              ///< regular file of size 0
    CHECK_NOT_EXECUTABLE = 8,
    CHECK_NOT_READABLE = 16,
    CHECK_NOT_WRITABLE = 32,      ///< also: an existing file may not be overwritten
    CHECK_NOT_SETUID_ROOT = 64,
    CHECK_NOT_DIRECTORY = 128,    ///< also: a kind that directories refuse
    CHECK_DIR_NOT_WRITABLE = 256,
    CHECK_DIR_MISSING = 1024,
    CHECK_ERROR = 2048,           ///< empty path, invalid argument, unexpected error, bad buffer
    CHECK_WRITE_FAILED = 4096,
};

/// How safeOpen and safeFopen open a file. Any other value is undefined:
/// safeOpen opens it for reading, safeFopen refuses it.
enum OpenMode : int {
    OPEN_READ = 0,    ///< read only; "rb" / "r"
    OPEN_WRITE = 1,   ///< write only, created 0600, truncated; "wb" / "w"
    OPEN_APPEND = 2,  ///< write only, created 0600, appended; "ab" / "a"
};

/// Checks a path that is expected to be a file (stat follows links).
/// An empty path gives CHECK_ERROR; a missing one CHECK_NOT_FOUND without a
/// log line; other stat failures log their reason.
FileCheckResult checkFileAttributes(const std::string& path, FileCheck kind);

/// The directory form of the same check.
FileCheckResult checkDirAttributes(const std::string& path, FileCheck kind);

/// The size that stat reports (links followed, any file type), or -1.
int64_t getFileSize(const std::string& path);

/// Opens a file and returns its descriptor (owned by the caller), or -1.
/// On success the descriptor refers to a regular file, or to a FIFO when
/// `expectPipe` is set; anything else is refused with a log line. A final
/// symbolic link is refused unless `followSymlinks`. The open never blocks on
/// a FIFO that was not expected; an expected one, once its type is checked,
/// is waited for as a blocking open does (a reader for its writer, a writer
/// for its reader). `modeText` receives the stdio mode text of
/// the three defined modes ("b" added when `binary`) and is left alone
/// otherwise.
int safeOpen(const std::string& path, OpenMode mode, std::string& modeText, bool binary, bool expectPipe = false,
             bool followSymlinks = false);

/// safeOpen wrapped in a stdio stream that the caller closes with fclose, or
/// null. A written expected pipe is unbuffered.
FILE* safeFopen(const std::string& path, OpenMode mode, bool binary, bool expectPipe = false,
                bool followSymlinks = false);

/// Writes the whole buffer as the file `fileName` in `directory`; a name
/// that is empty, "." or ".." or holds a "/" is refused (CHECK_ERROR,
/// nothing written). The data
/// goes to a temporary file beside it first, is flushed to disk and then
/// renamed over the target, so a failure never leaves a half-written file
/// (ReplacingFile). A replaced file keeps its mode and, where the system
/// allows, its owner and group; a new one gets mode 0600.
/// `message` is cleared and then holds the reason of a failure, or
/// "Overwritting file <path>" when an existing file was replaced. Logs
/// nothing itself.
FileCheckResult writeFileBuffer(const std::string& directory, const std::string& fileName, const uint8_t* buffer,
                                uint32_t size, std::string& message);

}  // namespace orv
