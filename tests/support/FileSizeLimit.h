// A file-size limit that binds root as well: while the object lives, a write past
// the limit fails as on a full disk (SIGXFSZ is ignored meanwhile, so the write
// reports the error instead of ending the process).
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace orv::test {

class FileSizeLimit {
public:
    /// Limits the files this process writes to `bytes`; active() tells whether it took.
    explicit FileSizeLimit(rlim_t bytes) {
        if (getrlimit(RLIMIT_FSIZE, &saved_) != 0) return;
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &previous_);
        struct rlimit small = saved_;
        small.rlim_cur = bytes;
        restore_ = true;
        active_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    /// Puts back the old limit and the old SIGXFSZ handling.
    ~FileSizeLimit() {
        if (!restore_) return;
        setrlimit(RLIMIT_FSIZE, &saved_);
        sigaction(SIGXFSZ, &previous_, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool active() const { return active_; }

private:
    struct rlimit saved_ {};
    struct sigaction previous_ {};
    bool restore_ = false;
    bool active_ = false;
};

}  // namespace orv::test
