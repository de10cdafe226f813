#pragma once

// The program-wide list of local USB devices, in the order the USB-over-IP
// proxy reported them, and the server's allow list that decides which of
// them are offered.
//
// Threading: every operation takes the list's own lock for its duration, so
// any thread may call them. Records never leave the list by pointer: callers
// get copies. Lock order: a caller's own lock (the USB support's) first, then
// this one.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <Poco/JSON/Array.h>

#include "common/net/OrvMessage.h"
#include "common/virtualhere/VhUsbEntry.h"

namespace orv {

/// A bind or release request older than this goes back to "exported".
inline constexpr uint64_t VH_REQUEST_STALE_MS = 8000;

/// The server's allow list. Until the server's parameters arrived
/// (`received` false) it admits no device; an empty list admits every
/// device; otherwise a device is admitted when one entry occurs in its
/// pretty name upper-cased in ASCII.
struct VHAllowList {
    bool received = false;
    std::vector<std::string> entries;

    /// Splits `text` at ",", trims blanks, drops empty tokens, upper-cases
    /// the rest in ASCII (inner blanks kept); `received` set.
    static VHAllowList fromText(const std::string& text);
    bool admits(const std::string& prettyName) const;
};

class VHGlobalUsbEntryList {
public:
    VHGlobalUsbEntryList() = default;
    ~VHGlobalUsbEntryList();
    VHGlobalUsbEntryList(const VHGlobalUsbEntryList&) = delete;
    VHGlobalUsbEntryList& operator=(const VHGlobalUsbEntryList&) = delete;

    /// The program's list.
    static VHGlobalUsbEntryList& instance();

    /// Copies the record with that address into `found`; false when none has it.
    bool findByAddress(const std::string& address, VHUsbEntry& found) const;
    /// For the n-th record (from 0) in `state`: its address and pretty name, true.
    bool getEntryByState(int n, int state, std::string& address, std::string& prettyName) const;
    int countByState(int state) const;
    size_t size() const;
    /// Every record not ignored (5) or in error (6) back to discovered (0);
    /// true when one of them had another state.
    bool resetStates(uint64_t nowMs);

    /// True when the message's "VHDevList" differs from the list (an address
    /// not in the list, another state or device path, another count); false
    /// with a debug line when the key is missing or holds no array.
    bool hasChanged(const OrvMessage& message) const;
    /// Replaces the list by the message's records, enabled by `allowList`,
    /// and fills the change lists with new records the caller then owns:
    /// unplugged and disconnected for a vanished record in state 2 or 3
    /// (the disconnected one without its address), disconnected for one that
    /// left state 2, connected for one that entered it. False with a critical
    /// line when "VHDevList" is missing; otherwise true when a record was read.
    bool loadList(const OrvMessage& message, VHUsbEntryPtrList& unplugged, VHUsbEntryPtrList& disconnected,
                  VHUsbEntryPtrList& connected, const VHAllowList& allowList, uint64_t nowMs);
    /// Sets every record's enabled flag from `allowList`; true when one changed.
    bool applyAllowList(const VHAllowList& allowList);
    /// Returns bind and release requests older than VH_REQUEST_STALE_MS to
    /// state 1, then appends the device object of every record (or of the
    /// enabled ones) to `array`; returns the number of records in the list.
    size_t storeList(Poco::JSON::Array& array, bool enabledOnly, uint64_t nowMs);
    /// One debug line per record, "VirtualHere device <n>: <record text>".
    void dump() const;
    /// Empties the list.
    void clear();

private:
    static bool readRecords(const OrvMessage& message, std::vector<VHUsbEntry>& records, uint64_t nowMs);
    static bool applyTo(VHUsbEntry& entry, const VHAllowList& allowList, bool log);

    mutable std::mutex mutex_;
    std::vector<VHUsbEntry> entries_;
};

}  // namespace orv
