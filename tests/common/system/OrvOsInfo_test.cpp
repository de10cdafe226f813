#include "common/system/OrvOsInfo.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

#include <Poco/Environment.h>
#include <Poco/File.h>

#include "support/CapturingLogger.h"
#include "common/core/OrvLogComponents.h"
#include "support/TempDir.h"

namespace orv {
namespace {

// A fixture tree with an etc/ and a sys/module/ directory.
class OsRoot : public ::testing::Test {
protected:
    void SetUp() override {
        Poco::File(root.file("etc")).createDirectories();
        Poco::File(root.file("sys/module")).createDirectories();
    }
    void writeOsRelease(const std::string& content) {
        ASSERT_TRUE(test::writeWholeFile(root.file("etc/os-release"), content));
    }
    const std::string release = Poco::Environment::osVersion();
    test::TempDir root;
};

TEST_F(OsRoot, PrettyNameCases) {
    struct Case {
        const char* content;
        std::string expected;
    };
    const std::string r = Poco::Environment::osVersion();
    const Case cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
         "Debian GNU/Linux 12 (" + r + ")"},
        {"PRETTY_NAME=\"Ubuntu 22.04.4 LTS\"\n", "Ubuntu 22.04.4 LTS (" + r + ")"},
        {"PRETTY_NAME=Plain Linux 1.0\n", "Plain Linux 1.0 (" + r + ")"},
        {"PRETTY_NAME=  \"Spaced  (x)\"  \n", "Spaced (" + r + ")"},
        {"PRETTY_NAME=\"(odd) name\"\n", "(odd) name (" + r + ")"},
        {"PRETTY_NAME=\n", " (" + r + ")"},
        {"PRETTY_NAME=\"A\"\nPRETTY_NAME=\"B\"\n", "A (" + r + ")"},
        {"NAME=\"No pretty\"\nID=x\n", "Linux"},
        {"", "Linux"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        writeOsRelease(c.content);
        OrvOsInfo info(root.path());
        EXPECT_EQ(info.osVersion(), c.expected);
    }
}

TEST_F(OsRoot, ReadOnceAndCached) {
    writeOsRelease("PRETTY_NAME=\"First 1\"\n");
    OrvOsInfo info(root.path());
    EXPECT_EQ(info.osVersion(), "First 1 (" + release + ")");
    writeOsRelease("PRETTY_NAME=\"Second 2\"\n");
    EXPECT_EQ(info.osVersion(), "First 1 (" + release + ")");
}

TEST_F(OsRoot, MissingFileGivesLinuxAndLogsOnce) {
    test::CapturingLogger log;
    OrvOsInfo info(root.path());
    EXPECT_EQ(info.osVersion(), "Linux");
    EXPECT_EQ(info.osVersion(), "Linux");
    std::vector<test::CapturedLine> lines;
    for (const test::CapturedLine& line : log.lines()) {
        if (line.text == "Can't search OS version.") lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 1u) << log.text();
    EXPECT_EQ(lines[0].tag, "CC");
}

TEST_F(OsRoot, MissingFileLineCarriesTheConfLead) {
    test::CapturingLogger log;
    const uint64_t old = debugComponentMask.load();
    debugComponentMask = LOG_CONF;
    OrvOsInfo info(root.path());
    EXPECT_EQ(info.osVersion(), "Linux");
    debugComponentMask = old;
    EXPECT_TRUE(log.has("CC", "CONF:Can't search OS version.")) << log.text();
}

TEST_F(OsRoot, FollowsALinkedOsRelease) {
    ASSERT_TRUE(test::writeWholeFile(root.file("os-release.real"), "PRETTY_NAME=\"Linked 3\"\n"));
    ASSERT_EQ(::symlink("../os-release.real", root.file("etc/os-release").c_str()), 0);
    OrvOsInfo info(root.path());
    EXPECT_EQ(info.osVersion(), "Linked 3 (" + release + ")");
}

TEST(OsVersion, RealSystemIsStable) {
    const std::string version = getOSVersion();
    EXPECT_FALSE(version.empty());
    EXPECT_EQ(getOSVersion(), version);
}

TEST_F(OsRoot, KernelModuleDirectoryDecides) {
    test::CapturingLogger log;
    ASSERT_EQ(::mkdir(root.file("sys/module/usbip_core").c_str(), 0755), 0);
    ASSERT_TRUE(test::writeWholeFile(root.file("sys/module/plainfile"), ""));
    OrvOsInfo info(root.path());
    // No modprobe in the fixture: the directory alone decides.
    EXPECT_TRUE(info.isKernelModuleLoaded("usbip_core"));
    EXPECT_TRUE(log.has("DD", "Can't find executable 'modprobe'"));
    EXPECT_FALSE(info.isKernelModuleLoaded("vhci_hcd"));
    EXPECT_FALSE(info.isKernelModuleLoaded("plainfile"));
}

TEST_F(OsRoot, ModprobeRunsWithTheModuleName) {
    Poco::File(root.file("sbin")).createDirectories();
    const std::string script = root.file("sbin/modprobe");
    ASSERT_TRUE(test::writeWholeFile(script, "#!/bin/sh\n[ $# -eq 1 ] && mkdir \"" + root.file("sys/module") +
                                                 "/$1\"\nexit 1\n"));
    ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
    OrvOsInfo info(root.path());
    EXPECT_TRUE(info.isKernelModuleLoaded("usbip_core"));  // the exit status is not looked at
    EXPECT_TRUE(Poco::File(root.file("sys/module/usbip_core")).isDirectory());
}

TEST(NalTrace, Cases) {
    test::CapturingLogger log("debug");
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        bool includeNonIdr;
        int32_t expected;
        std::vector<std::string> lines;
    };
    const std::vector<uint8_t> sps = {0, 0, 0, 1, 0x67, 0x42, 0x11, 0x22};
    const std::vector<uint8_t> pps = {0, 0, 0, 1, 0x68, 0xce, 0x3c, 0x80};
    const std::vector<uint8_t> idr = {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x21, 0x43};
    std::vector<uint8_t> spsPpsIdr = sps;
    spsPpsIdr.insert(spsPpsIdr.end(), pps.begin(), pps.end());
    spsPpsIdr.insert(spsPpsIdr.end(), idr.begin(), idr.end());
    const Case cases[] = {
        {"seven bytes", {0, 0, 1, 0x67, 1, 2, 3}, false, -1, {"Can't sync NALU, stream to short"}},
        {"bad sync", {0, 2, 1, 1, 1, 1, 1, 1}, false, -2, {"Can't sync NALU, sync byte not found"}},
        {"zeros only", {0, 0, 0, 0, 0, 0, 0, 0}, false, -2, {"Can't sync NALU, sync byte not found"}},
        {"start code at the end", {0, 0, 0, 0, 0, 0, 0, 1}, false, -2, {"Can't sync NALU, sync byte not found"}},
        {"short start code", {0, 1, 0x67, 1, 2, 3, 4, 5}, false, 0, {"NALU_TYPE_SPS, len 8"}},
        {"two zeros, any byte", {0, 0, 5, 0x67, 1, 2, 3, 4}, false, 0, {"NALU_TYPE_SPS, len 8"}},
        {"non-IDR skipped", {0, 0, 0, 1, 0x41, 1, 2, 3}, false, 0, {}},
        {"non-IDR included", {0, 0, 0, 1, 0x41, 1, 2, 3}, true, 0,
         {"NALU_TYPE_CODED_SLICE_OF_NON_IDR_PICTURE, len 8"}},
        {"unknown type", {0, 0, 0, 1, 0x70, 1, 2, 3}, false, 0,
         {"Unknown NAL type in stream: '0x10/16'", "NALU_TYPE_UNSPECIFIED, len 8"}},
        {"sps pps idr", spsPpsIdr, false, 0,
         {"NALU_TYPE_SPS, len 25", "NALU_TYPE_PPS, len 17", "NALU_TYPE_CODED_SLICE_OF_IDR_PICTURE, len 9"}},
        {"pps then a remainder too short", {0, 0, 0, 1, 0x68, 1, 2, 0, 0, 1, 0x65, 1}, false, -1,
         {"NALU_TYPE_PPS, len 12", "Can't sync NALU, stream to short"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        EXPECT_EQ(traceNalUnits(c.data.data(), static_cast<int32_t>(c.data.size()), c.includeNonIdr), c.expected);
        std::vector<std::string> texts;
        for (const test::CapturedLine& line : log.lines()) {
            EXPECT_EQ(line.tag, "DD");
            texts.push_back(line.text);
        }
        EXPECT_EQ(texts, c.lines);
    }
}

TEST(NalTrace, ManyParameterUnitsDoNotExhaustTheStack) {
    test::CapturingLogger log("information");  // the walk, not its lines
    std::vector<uint8_t> data;
    for (int i = 0; i < 200000; ++i) data.insert(data.end(), {0, 0, 1, 0x06, 0x05});
    data.insert(data.end(), {0, 0, 0, 1, 0x65, 1, 2, 3});
    EXPECT_EQ(traceNalUnits(data.data(), static_cast<int32_t>(data.size()), false), 0);
}

}  // namespace
}  // namespace orv
