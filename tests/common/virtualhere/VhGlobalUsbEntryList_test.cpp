#include "common/virtualhere/VhGlobalUsbEntryList.h"

#include <gtest/gtest.h>

#include <Poco/JSON/Parser.h>

#include "common/net/OrvFieldNames.h"
#include "support/CapturingLogger.h"

namespace orv {
namespace {

struct Dev {
    std::string address;
    std::string name;
    int state;
    std::string path = "/dev/bus/usb/001";
};

OrvMessage listMessage(const std::vector<Dev>& devices) {
    OrvMessage message(324);
    Poco::JSON::Array::Ptr array = new Poco::JSON::Array;
    for (const Dev& d : devices) {
        VHUsbEntry entry(0x1234, 0x5678, d.address, d.name, d.state);
        entry.devicePath = d.path;
        array->add(entry.toJson());
    }
    message.setArray(ORV_MSG_VH_DEVICE_LIST, array);
    return message;
}

struct Changes {
    VHUsbEntryPtrList unplugged, disconnected, connected;
    ~Changes() {
        clearVHUsbEntryList(unplugged);
        clearVHUsbEntryList(disconnected);
        clearVHUsbEntryList(connected);
    }
};

VHAllowList admitAll() { return VHAllowList::fromText(""); }

TEST(VhAllowList, TextIsSplitTrimmedAndUpperCased) {
    const VHAllowList list = VHAllowList::fromText(" yubikey , , smart card  ");
    EXPECT_TRUE(list.received);
    EXPECT_EQ((std::vector<std::string>{"YUBIKEY", "SMART CARD"}), list.entries);
}

TEST(VhAllowList, AdmitsBySubstringOfTheUpperCasedNameOnlyOnceReceived) {
    struct Case {
        VHAllowList list;
        std::string name;
        bool admitted;
    };
    const Case cases[] = {
        {VHAllowList(), "Yubikey 5", false},  // the server's parameters have not arrived
        {VHAllowList::fromText(""), "Anything", true},
        {VHAllowList::fromText("yubi"), "My Yubikey 5", true},
        {VHAllowList::fromText("yubi"), "Smart Card", false},
        {VHAllowList::fromText("mouse,smart card"), "USB smart card reader", true},
        {VHAllowList::fromText("smart card"), "SmartCard", false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.admitted, c.list.admits(c.name)) << c.name;
}

TEST(VhGlobalUsbEntryList, LoadFillsTheChangeListsFromOldAndNewStates) {
    struct Case {
        const char* what;
        int oldState;
        int newState;  // -1: vanished
        size_t unplugged, disconnected, connected;
    };
    const Case cases[] = {
        {"bound device vanished", 2, -1, 1, 1, 0},
        {"bind-requested device vanished", 3, -1, 1, 1, 0},
        {"release-requested device vanished", 4, -1, 0, 0, 0},
        {"bind request granted", 3, 2, 0, 0, 1},
        {"bind request not granted", 3, 1, 0, 0, 0},
        {"released by the server", 2, 1, 0, 1, 0},
        {"still bound", 2, 2, 0, 0, 0},
        {"newly discovered", 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        VHGlobalUsbEntryList list;
        Changes first;
        ASSERT_TRUE(list.loadList(listMessage({{"a.1", "Keyboard", c.oldState}, {"a.2", "Mouse", 0}}),
                                  first.unplugged, first.disconnected, first.connected, admitAll(), 1000));
        std::vector<Dev> next{{"a.2", "Mouse", 0}};
        if (c.newState >= 0) next.push_back({"a.1", "Keyboard", c.newState});
        Changes changes;
        list.loadList(listMessage(next), changes.unplugged, changes.disconnected, changes.connected, admitAll(), 2000);
        EXPECT_EQ(c.unplugged, changes.unplugged.size()) << c.what;
        EXPECT_EQ(c.disconnected, changes.disconnected.size()) << c.what;
        EXPECT_EQ(c.connected, changes.connected.size()) << c.what;
        if (c.newState < 0 && c.unplugged == 1) {
            EXPECT_EQ("a.1", changes.unplugged.front()->address) << c.what;
            EXPECT_EQ(VHUsbEntry::DISCOVERED, changes.unplugged.front()->state);
            EXPECT_EQ("", changes.disconnected.front()->address) << "a vanished device's notice has no address";
            EXPECT_EQ("Keyboard", changes.disconnected.front()->prettyName);
        }
        if (c.connected == 1) {
            EXPECT_EQ(VHUsbEntry::BOUND, changes.connected.front()->state);
        }
    }
}

TEST(VhGlobalUsbEntryList, HasChangedComparesAddressStatePathAndCount) {
    VHGlobalUsbEntryList list;
    Changes loaded;
    list.loadList(listMessage({{"a.1", "Keyboard", 1}, {"a.2", "Mouse", 0}}), loaded.unplugged, loaded.disconnected,
                  loaded.connected, admitAll(), 0);
    struct Case {
        std::vector<Dev> devices;
        bool changed;
    };
    const Case cases[] = {
        {{{"a.2", "Mouse", 0}, {"a.1", "Keyboard", 1}}, false},  // order does not matter
        {{{"a.1", "Renamed", 1}, {"a.2", "Mouse", 0}}, false},   // nor the name
        {{{"a.1", "Keyboard", 2}, {"a.2", "Mouse", 0}}, true},
        {{{"a.1", "Keyboard", 1, "/other"}, {"a.2", "Mouse", 0}}, true},
        {{{"a.1", "Keyboard", 1}, {"a.3", "Mouse", 0}}, true},
        {{{"a.1", "Keyboard", 1}}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.changed, list.hasChanged(listMessage(c.devices)));

    test::CapturingLogger log;
    EXPECT_FALSE(list.hasChanged(OrvMessage(324)));
    EXPECT_TRUE(log.contains("OrvMessage does not contain ORV_MSG_VH_DEVICE_LIST"));
    Changes none;
    EXPECT_FALSE(list.loadList(OrvMessage(324), none.unplugged, none.disconnected, none.connected, admitAll(), 0));
    EXPECT_EQ(2u, list.size()) << "a reply without a list leaves the list alone";
}

TEST(VhGlobalUsbEntryList, StoreListRevertsOnlyStaleRequestsAndFiltersDisabled) {
    VHGlobalUsbEntryList list;
    Changes loaded;
    list.loadList(listMessage({{"a.1", "Yubikey", 3}, {"a.2", "Mouse", 4}, {"a.3", "Yubikey 2", 2}}),
                  loaded.unplugged, loaded.disconnected, loaded.connected, VHAllowList::fromText("yubikey"), 10000);

    Poco::JSON::Array fresh;
    EXPECT_EQ(3u, list.storeList(fresh, false, 10000 + VH_REQUEST_STALE_MS));  // exactly 8000 ms: not older
    EXPECT_EQ(1, list.countByState(VHUsbEntry::BIND_REQUESTED));
    EXPECT_EQ(1, list.countByState(VHUsbEntry::RELEASE_REQUESTED));

    Poco::JSON::Array enabled;
    EXPECT_EQ(3u, list.storeList(enabled, true, 10000 + VH_REQUEST_STALE_MS + 1));
    EXPECT_EQ(0, list.countByState(VHUsbEntry::BIND_REQUESTED));
    EXPECT_EQ(0, list.countByState(VHUsbEntry::RELEASE_REQUESTED));
    EXPECT_EQ(2, list.countByState(VHUsbEntry::EXPORTED));
    EXPECT_EQ(1, list.countByState(VHUsbEntry::BOUND)) << "a bound device is no request";
    ASSERT_EQ(2u, enabled.size());
    EXPECT_EQ("a.1", enabled.getObject(0)->getValue<std::string>(ORV_MSG_VH_DEV_ADDRESS));
    EXPECT_EQ(1, enabled.getObject(0)->getValue<int>(ORV_MSG_VH_DEV_ENABLED));
    EXPECT_EQ("a.3", enabled.getObject(1)->getValue<std::string>(ORV_MSG_VH_DEV_ADDRESS));
}

TEST(VhGlobalUsbEntryList, StatesQueriesAndResetFollowListOrder) {
    VHGlobalUsbEntryList list;
    Changes loaded;
    list.loadList(listMessage({{"a.1", "One", 3}, {"a.2", "Two", 5}, {"a.3", "Three", 3}, {"a.4", "Four", 6},
                               {"a.5", "Five", 0}}),
                  loaded.unplugged, loaded.disconnected, loaded.connected, admitAll(), 0);
    std::string address, name;
    ASSERT_TRUE(list.getEntryByState(1, VHUsbEntry::BIND_REQUESTED, address, name));
    EXPECT_EQ("a.3", address);
    EXPECT_EQ("Three", name);
    EXPECT_FALSE(list.getEntryByState(2, VHUsbEntry::BIND_REQUESTED, address, name));
    EXPECT_EQ(2, list.countByState(VHUsbEntry::BIND_REQUESTED));

    EXPECT_TRUE(list.resetStates(5));
    EXPECT_EQ(3, list.countByState(VHUsbEntry::DISCOVERED));
    EXPECT_EQ(1, list.countByState(VHUsbEntry::IGNORED));
    EXPECT_EQ(1, list.countByState(VHUsbEntry::ERROR));
    EXPECT_FALSE(list.resetStates(6)) << "nothing left to reset";

    VHUsbEntry found;
    ASSERT_TRUE(list.findByAddress("a.2", found));
    EXPECT_EQ("Two", found.prettyName);
    EXPECT_FALSE(list.findByAddress("a.9", found));
}

TEST(VhGlobalUsbEntryList, ApplyingAnAllowListLaterEnablesDevicesAlreadyListed) {
    VHGlobalUsbEntryList list;
    Changes loaded;
    list.loadList(listMessage({{"a.1", "Yubikey", 0}, {"a.2", "Mouse", 0}}), loaded.unplugged, loaded.disconnected,
                  loaded.connected, VHAllowList(), 0);
    Poco::JSON::Array none;
    list.storeList(none, true, 0);
    EXPECT_EQ(0u, none.size()) << "no device before the server's parameters";
    EXPECT_TRUE(list.applyAllowList(VHAllowList::fromText("yubi")));
    Poco::JSON::Array some;
    list.storeList(some, true, 0);
    ASSERT_EQ(1u, some.size());
    EXPECT_EQ("Yubikey", some.getObject(0)->getValue<std::string>(ORV_MSG_VH_DEV_PRETTY_NAME));
}

TEST(VhUsbEntry, JsonRoundTripAndOutOfRangeState) {
    Poco::JSON::Parser parser;
    auto object = parser.parse(R"({"VHDevAddress":"h.7","VHDevProductId":22,"VHDevVendorId":4660,"VHDevPath":"/p",)"
                               R"("VHDevPrettyName":"Pad","VHDevState":9,"VHDevEnabled":1})")
                      .extract<Poco::JSON::Object::Ptr>();
    VHUsbEntry entry;
    entry.fromJson(*object, 77);
    EXPECT_EQ(VHUsbEntry::ERROR, entry.state);
    EXPECT_EQ(4660u, entry.vendorId);
    EXPECT_TRUE(entry.enabled);
    EXPECT_EQ(77u, entry.stateTimeMs);
    EXPECT_EQ("Pad - enabled, class 0, vendor 0x1234, product 0x0016, error", entry.toString());
    VHUsbEntry back;
    back.fromJson(*entry.toJson(), 0);
    EXPECT_EQ("h.7", back.address);
    EXPECT_EQ("/p", back.devicePath);
    EXPECT_EQ("unknown", VHUsbEntry::stateName(7));
    EXPECT_EQ("release requested", VHUsbEntry::stateName(4));
}

}  // namespace
}  // namespace orv
