#include "common/virtualhere/VhUsbEntry.h"

#include <cstdio>

#include "common/net/OrvFieldNames.h"

namespace orv {

namespace {

long long readInteger(const Poco::JSON::Object& object, const std::string& key, long long fallback) {
    if (!object.has(key)) return fallback;
    try {
        const Poco::Dynamic::Var value = object.get(key);
        if (value.isEmpty()) return fallback;
        return value.convert<long long>();
    } catch (const Poco::Exception&) {
        return fallback;
    }
}

std::string readText(const Poco::JSON::Object& object, const std::string& key) {
    if (!object.has(key)) return std::string();
    try {
        const Poco::Dynamic::Var value = object.get(key);
        return value.isEmpty() ? std::string() : value.convert<std::string>();
    } catch (const Poco::Exception&) {
        return std::string();
    }
}

std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04x", value);
    return text;
}

}  // namespace

VHUsbEntry::VHUsbEntry(uint32_t vendor, uint32_t product, const std::string& addr, const std::string& name,
                       int newState)
    : state(newState), vendorId(vendor), productId(product), address(addr), prettyName(name) {}

std::string VHUsbEntry::stateName(int state) {
    switch (state) {
        case DISCOVERED: return "discovered";
        case EXPORTED: return "exported";
        case BOUND: return "bound";
        case BIND_REQUESTED: return "bind requested";
        case RELEASE_REQUESTED: return "release requested";
        case IGNORED: return "ignored";
        case ERROR: return "error";
        default: return "unknown";
    }
}

void VHUsbEntry::fromJson(const Poco::JSON::Object& object, uint64_t nowMs) {
    address = readText(object, ORV_MSG_VH_DEV_ADDRESS);
    devicePath = readText(object, ORV_MSG_VH_DEV_PATH);
    prettyName = readText(object, ORV_MSG_VH_DEV_PRETTY_NAME);
    productId = static_cast<uint32_t>(readInteger(object, ORV_MSG_VH_DEV_PRODUCT_ID, 0));
    vendorId = static_cast<uint32_t>(readInteger(object, ORV_MSG_VH_DEV_VENDOR_ID, 0));
    const long long readState = readInteger(object, ORV_MSG_VH_DEV_STATE, DISCOVERED);
    state = readState >= DISCOVERED && readState <= ERROR ? static_cast<int>(readState) : ERROR;
    enabled = readInteger(object, ORV_MSG_VH_DEV_ENABLED, 0) != 0;
    stateTimeMs = nowMs;
}

Poco::JSON::Object::Ptr VHUsbEntry::toJson() const {
    Poco::JSON::Object::Ptr object = new Poco::JSON::Object;
    object->set(ORV_MSG_VH_DEV_ADDRESS, address);
    object->set(ORV_MSG_VH_DEV_PRODUCT_ID, static_cast<long long>(productId));
    object->set(ORV_MSG_VH_DEV_VENDOR_ID, static_cast<long long>(vendorId));
    object->set(ORV_MSG_VH_DEV_PATH, devicePath);
    object->set(ORV_MSG_VH_DEV_PRETTY_NAME, prettyName);
    object->set(ORV_MSG_VH_DEV_STATE, static_cast<long long>(state));
    object->set(ORV_MSG_VH_DEV_ENABLED, static_cast<long long>(enabled ? 1 : 0));
    return object;
}

std::string VHUsbEntry::toString() const {
    // The device class is not reported by the proxy; it shows as 0.
    return prettyName + (enabled ? " - enabled" : " - disabled") + ", class 0, vendor " + hex(vendorId) +
           ", product " + hex(productId) + ", " + stateName(state);
}

void VHUsbEntry::setState(int newState, uint64_t nowMs) {
    state = newState;
    stateTimeMs = nowMs;
}

void clearVHUsbEntryList(VHUsbEntryPtrList& list) {
    for (VHUsbEntry* entry : list) delete entry;
    list.clear();
}

}  // namespace orv
