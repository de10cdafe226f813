#include "common/virtualhere/VhStartupChecks.h"

#include <gtest/gtest.h>

#include "common/virtualhere/VhIntegration.h"
#include "support/ChildScenario.h"
#include "support/TempDir.h"

namespace orv {
namespace {

const std::string programDir = ORV_TEST_PROGRAM_DIR;

std::string installModule(const test::TempDir& dir, const std::string& variant) {
    const std::string target = dir.file(kVHUsbModuleLibraryName);
    test::writeWholeFile(target, test::readWholeFile(programDir + "/usbmodule-" + variant + "/libvhusbmodule.so"));
    return target;
}

TEST(VhStartupChecks, ModuleVersionIsReadFromTheLibraryItself) {
    test::TempDir dir;
    struct Case {
        std::string path;
        bool ok;
        std::string version;
    };
    const std::string current = installModule(dir, "current");
    test::TempDir other;
    const std::string old = installModule(other, "old");
    const std::string notLibrary = dir.file("plain.so");
    test::writeWholeFile(notLibrary, "not an ELF file");
    const Case cases[] = {
        {current, true, "16.0.0"},
        {old, true, "15.2.0"},
        {dir.file("missing.so"), false, ""},
        {notLibrary, false, ""},
        {programDir + "/vhproxy", false, ""},  // loads as no library
    };
    for (const Case& c : cases) {
        std::string version, error;
        EXPECT_EQ(c.ok, readUSBModuleVersion(c.path, version, error)) << c.path;
        EXPECT_EQ(c.version, version) << c.path;
        EXPECT_EQ(c.ok, error.empty()) << c.path << ": " << error;
    }
}

TEST(VhStartupChecks, InstallationNeedsTheProxyAndTheModuleLibrary) {
    test::TempDir dir;
    const std::string app = dir.path() + "/";
    std::string error;
    EXPECT_FALSE(checkVirtualHereInstallation(app, error));
    EXPECT_NE(std::string::npos, error.find(app + "vhproxy")) << error;

    test::writeWholeFile(dir.file("vhproxy"), "#");
    EXPECT_FALSE(checkVirtualHereInstallation(app, error));
    EXPECT_NE(std::string::npos, error.find("USB module library")) << error;

    installModule(dir, "current");
    error.clear();
    EXPECT_TRUE(checkVirtualHereInstallation(app, error)) << error;
    EXPECT_EQ(app + "vhproxy", findVHInstallationFile("bin", "vhproxy", app));
}

TEST(VhStartupChecks, VersionMismatchDisablesUnlessIgnored) {
    const std::string answer = test::runInChild([] {
        vhIntegrationEnabled.store(true);
        usbForwardingEnabled.store(true);
        if (!checkUSBModuleVersion("16.0.0") || !vhIntegrationEnabled.load()) return std::string("exact match refused");
        configVirtualHereIgnoreVersionMismatch.setFromString("true");
        if (!checkUSBModuleVersion("15.2.0") || !vhIntegrationEnabled.load()) return std::string("ignore flag not used");
        configVirtualHereIgnoreVersionMismatch.setFromString("false");
        if (checkUSBModuleVersion("16.0.0 ")) return std::string("trailing blank accepted");
        if (vhIntegrationEnabled.load() || usbForwardingEnabled.load()) return std::string("switches left on");
        if (vhIntegrationErrorText.get().find("required '16.0.0'") == std::string::npos)
            return "error text: " + vhIntegrationErrorText.get();
        return std::string();
    });
    EXPECT_EQ("", answer);
}

TEST(VhStartupChecks, IntegrationStepRunsOnceAndFollowsTheChecks) {
    const std::string answer = test::runInChild([] {
        test::TempDir dir;
        initVirtualHereIntegration(false, dir.path() + "/");
        if (vhIntegrationEnabled.load() || usbForwardingEnabled.load()) return std::string("enabled without installation");
        if (vhIntegrationErrorText.get().empty()) return std::string("no reason kept");
        test::writeWholeFile(dir.file("vhproxy"), "#");
        installModule(dir, "current");
        initVirtualHereIntegration(false, dir.path() + "/");
        if (vhIntegrationEnabled.load()) return std::string("a second call ran the checks again");
        return std::string();
    });
    EXPECT_EQ("", answer);
    const std::string installed = test::runInChild([] {
        test::TempDir dir;
        test::writeWholeFile(dir.file("vhproxy"), "#");
        installModule(dir, "current");
        initVirtualHereIntegration(false, dir.path() + "/");
        if (!vhIntegrationEnabled.load() || !usbForwardingEnabled.load()) return "disabled: " + vhIntegrationErrorText.get();
        if (getUSBModuleVersion() != "16.0.0") return "version '" + getUSBModuleVersion() + "'";
        return std::string();
    });
    EXPECT_EQ("", installed);
}

}  // namespace
}  // namespace orv
