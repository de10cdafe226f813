#pragma once

// The connect dialog's address history: the addresses the user connected to,
// newest first, one a line in the file "~/.ubo-skylattice/connect-history".
//
// Secrets: an address is stored without its user information (a password in
// "https://user:secret@host/" never reaches the file) and without its query
// and fragment, where sign-in tokens travel.
//
// The file is replaced whole (ReplacingFile), so a crash leaves the old list
// or the new one. Lines that are empty or too long are skipped on reading.
//
// Threading: one object per thread (the GUI thread's connect dialog).

#include <cstddef>
#include <string>
#include <vector>

namespace orv {

class ConnectHistory {
public:
    /// At most this many addresses are kept.
    static constexpr std::size_t MAX_ENTRIES = 20;

    /// The default file under the user's home directory.
    static std::string defaultPath();

    explicit ConnectHistory(std::string path = defaultPath());

    /// Reads the file; a missing file is an empty history. False when it exists
    /// but cannot be read.
    bool load();
    /// The addresses, newest first.
    const std::vector<std::string>& entries() const { return entries_; }
    /// Puts the address (stripped as above) first, dropping an equal older
    /// entry and those past MAX_ENTRIES, and writes the file (creating its
    /// directory). False, with a warning, when it cannot be written; the
    /// list in memory is updated anyway.
    bool add(const std::string& address);

    /// The address as the history keeps it; empty for an address that is not
    /// http or https.
    static std::string storedForm(const std::string& address);

private:
    bool save();

    std::string path_;
    std::vector<std::string> entries_;
};

}  // namespace orv
