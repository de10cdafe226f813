#pragma once

// One local USB device as the USB-over-IP proxy reports it, with its state,
// and its JSON form (the device object of device lists).
//
// Threading: a record has no lock; records of the program-wide list are
// touched only under that list's lock (VhGlobalUsbEntryList.h), records of
// change lists by the one thread that owns the list.

#include <cstdint>
#include <list>
#include <string>

#include <Poco/JSON/Object.h>

namespace orv {

class VHUsbEntry {
public:
    enum State : int {
        DISCOVERED = 0,
        EXPORTED = 1,
        BOUND = 2,
        BIND_REQUESTED = 3,
        RELEASE_REQUESTED = 4,
        IGNORED = 5,
        ERROR = 6,
    };

    VHUsbEntry() = default;
    VHUsbEntry(uint32_t vendorId, uint32_t productId, const std::string& address, const std::string& prettyName,
               int state);

    /// "discovered" to "error"; "unknown" for any other value.
    static std::string stateName(int state);

    /// Reads a device object. Missing members keep their defaults; a state
    /// outside 0 to 6 becomes ERROR. The state time becomes `nowMs`.
    void fromJson(const Poco::JSON::Object& object, uint64_t nowMs);
    /// The device object: "VHDevAddress", "VHDevProductId", "VHDevVendorId",
    /// "VHDevPath", "VHDevPrettyName", "VHDevState", "VHDevEnabled" (1 or 0).
    Poco::JSON::Object::Ptr toJson() const;
    /// "<name> - enabled|disabled, class <c>, vendor 0x<v>, product 0x<p>, <state name>".
    std::string toString() const;

    /// Changes the state and stamps its time.
    void setState(int newState, uint64_t nowMs);

    int state = DISCOVERED;
    uint64_t stateTimeMs = 0;
    uint32_t vendorId = 0;
    uint32_t productId = 0;
    bool enabled = false;
    std::string address;
    std::string devicePath;
    std::string prettyName;
};

/// Records handed from the list to its caller; the holder owns them.
using VHUsbEntryPtrList = std::list<VHUsbEntry*>;

/// Deletes every record of the list and empties it.
void clearVHUsbEntryList(VHUsbEntryPtrList& list);

}  // namespace orv
