#include "common/virtualhere/VhGlobalUsbEntryList.h"

#include <Poco/JSON/Object.h>
#include <Poco/StringTokenizer.h>

#include "common/core/OrvLogComponents.h"
#include "common/net/OrvFieldNames.h"

namespace orv {

namespace {

std::string upperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

const VHUsbEntry* findIn(const std::vector<VHUsbEntry>& entries, const std::string& address) {
    for (const VHUsbEntry& entry : entries)
        if (entry.address == address) return &entry;
    return nullptr;
}

}  // namespace

VHAllowList VHAllowList::fromText(const std::string& text) {
    VHAllowList list;
    list.received = true;
    Poco::StringTokenizer tokens(text, ",", Poco::StringTokenizer::TOK_TRIM | Poco::StringTokenizer::TOK_IGNORE_EMPTY);
    for (const std::string& token : tokens) list.entries.push_back(upperAscii(token));
    return list;
}

bool VHAllowList::admits(const std::string& prettyName) const {
    if (!received) return false;
    if (entries.empty()) return true;
    const std::string name = upperAscii(prettyName);
    for (const std::string& entry : entries)
        if (name.find(entry) != std::string::npos) return true;
    return false;
}

VHGlobalUsbEntryList::~VHGlobalUsbEntryList() = default;

VHGlobalUsbEntryList& VHGlobalUsbEntryList::instance() {
    // Never destroyed: threads may still ask it while the process exits.
    static VHGlobalUsbEntryList* list = new VHGlobalUsbEntryList;
    return *list;
}

bool VHGlobalUsbEntryList::findByAddress(const std::string& address, VHUsbEntry& found) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const VHUsbEntry* entry = findIn(entries_, address);
    if (entry == nullptr) return false;
    found = *entry;
    return true;
}

bool VHGlobalUsbEntryList::getEntryByState(int n, int state, std::string& address, std::string& prettyName) const {
    std::lock_guard<std::mutex> lock(mutex_);
    int seen = 0;
    for (const VHUsbEntry& entry : entries_) {
        if (entry.state != state) continue;
        if (seen++ == n) {
            address = entry.address;
            prettyName = entry.prettyName;
            return true;
        }
    }
    return false;
}

int VHGlobalUsbEntryList::countByState(int state) const {
    std::lock_guard<std::mutex> lock(mutex_);
    int count = 0;
    for (const VHUsbEntry& entry : entries_)
        if (entry.state == state) ++count;
    return count;
}

size_t VHGlobalUsbEntryList::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

bool VHGlobalUsbEntryList::resetStates(uint64_t nowMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    bool changed = false;
    for (VHUsbEntry& entry : entries_) {
        if (entry.state == VHUsbEntry::IGNORED || entry.state == VHUsbEntry::ERROR) continue;
        if (entry.state != VHUsbEntry::DISCOVERED) changed = true;
        entry.setState(VHUsbEntry::DISCOVERED, nowMs);
    }
    return changed;
}

bool VHGlobalUsbEntryList::readRecords(const OrvMessage& message, std::vector<VHUsbEntry>& records, uint64_t nowMs) {
    if (message.object.isNull() || !message.object->has(ORV_MSG_VH_DEVICE_LIST)) return false;
    Poco::JSON::Array::Ptr array = message.object->getArray(ORV_MSG_VH_DEVICE_LIST);
    if (array.isNull()) return false;
    for (size_t i = 0; i < array->size(); ++i) {
        Poco::JSON::Object::Ptr object = array->getObject(static_cast<unsigned>(i));
        if (object.isNull()) continue;
        VHUsbEntry entry;
        entry.fromJson(*object, nowMs);
        records.push_back(entry);
    }
    return true;
}

bool VHGlobalUsbEntryList::hasChanged(const OrvMessage& message) const {
    std::vector<VHUsbEntry> records;
    if (!readRecords(message, records, 0)) {
        ORV_LOG_DEBUG_C(LOG_VH, "VHGlobalUsbEntryList: OrvMessage does not contain ORV_MSG_VH_DEVICE_LIST");
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (records.size() != entries_.size()) return true;
    for (const VHUsbEntry& record : records) {
        const VHUsbEntry* current = findIn(entries_, record.address);
        if (current == nullptr || current->state != record.state || current->devicePath != record.devicePath)
            return true;
    }
    return false;
}

bool VHGlobalUsbEntryList::applyTo(VHUsbEntry& entry, const VHAllowList& allowList, bool log) {
    const bool before = entry.enabled;
    entry.enabled = allowList.admits(entry.prettyName);
    if (log) {
        if (!allowList.received) {
            ORV_LOG_DEBUG_C(LOG_VH, "USB device " + entry.prettyName + " held back until the server's allow list arrives");
        } else if (allowList.entries.empty()) {
            ORV_LOG_DEBUG_C(LOG_VH, "No USB device white list, adding entry " + entry.prettyName);
        } else if (entry.enabled) {
            ORV_LOG_DEBUG_C(LOG_VH, "USB device " + entry.prettyName + " enabled by white list");
        } else {
            ORV_LOG_DEBUG_C(LOG_VH, "USB device " + entry.prettyName + " not present in white list");
        }
    }
    return before != entry.enabled;
}

bool VHGlobalUsbEntryList::loadList(const OrvMessage& message, VHUsbEntryPtrList& unplugged,
                                    VHUsbEntryPtrList& disconnected, VHUsbEntryPtrList& connected,
                                    const VHAllowList& allowList, uint64_t nowMs) {
    std::vector<VHUsbEntry> records;
    if (!readRecords(message, records, nowMs)) {
        ORV_LOG_CRITICAL_C(LOG_VH, "VHGlobalUsbEntryList: OrvMessage does not contain ORV_MSG_VH_DEVICE_LIST");
        return false;
    }
    for (VHUsbEntry& record : records) applyTo(record, allowList, true);

    std::lock_guard<std::mutex> lock(mutex_);
    for (const VHUsbEntry& old : entries_) {
        const VHUsbEntry* now = findIn(records, old.address);
        if (now == nullptr) {
            if (old.state == VHUsbEntry::BOUND || old.state == VHUsbEntry::BIND_REQUESTED) {
                ORV_LOG_DEBUG_C(LOG_VH, "USB device " + old.prettyName + " disconnected");
                unplugged.push_back(
                    new VHUsbEntry(old.vendorId, old.productId, old.address, old.prettyName, VHUsbEntry::DISCOVERED));
                disconnected.push_back(
                    new VHUsbEntry(old.vendorId, old.productId, std::string(), old.prettyName, VHUsbEntry::DISCOVERED));
            }
        } else if (old.state == VHUsbEntry::BOUND && now->state != VHUsbEntry::BOUND) {
            ORV_LOG_DEBUG_C(LOG_VH, "USB device " + old.prettyName + " disconnected by server");
            disconnected.push_back(
                new VHUsbEntry(now->vendorId, now->productId, now->address, now->prettyName, VHUsbEntry::DISCOVERED));
        } else if (old.state != VHUsbEntry::BOUND && now->state == VHUsbEntry::BOUND) {
            ORV_LOG_DEBUG_C(LOG_VH, "USB device " + old.prettyName + " bound by server");
            connected.push_back(
                new VHUsbEntry(now->vendorId, now->productId, now->address, now->prettyName, VHUsbEntry::BOUND));
        }
    }
    entries_ = std::move(records);
    return !entries_.empty();
}

bool VHGlobalUsbEntryList::applyAllowList(const VHAllowList& allowList) {
    std::lock_guard<std::mutex> lock(mutex_);
    bool changed = false;
    for (VHUsbEntry& entry : entries_) changed = applyTo(entry, allowList, false) || changed;
    return changed;
}

size_t VHGlobalUsbEntryList::storeList(Poco::JSON::Array& array, bool enabledOnly, uint64_t nowMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (VHUsbEntry& entry : entries_) {
        const bool pending = entry.state == VHUsbEntry::BIND_REQUESTED || entry.state == VHUsbEntry::RELEASE_REQUESTED;
        if (pending && nowMs > entry.stateTimeMs && nowMs - entry.stateTimeMs > VH_REQUEST_STALE_MS)
            entry.setState(VHUsbEntry::EXPORTED, nowMs);
    }
    for (const VHUsbEntry& entry : entries_)
        if (!enabledOnly || entry.enabled) array.add(entry.toJson());
    return entries_.size();
}

void VHGlobalUsbEntryList::dump() const {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const VHUsbEntry& entry : entries_)
        ORV_LOG_DEBUG_C(LOG_VH, "VirtualHere device " + std::to_string(n++) + ": " + entry.toString());
}

void VHGlobalUsbEntryList::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
}

}  // namespace orv
