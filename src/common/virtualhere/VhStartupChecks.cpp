#include "common/virtualhere/VhStartupChecks.h"

#include <mutex>

#include <Poco/SharedLibrary.h>

#include "common/core/OrvLogComponents.h"
#include "common/system/OrvFileCheck.h"
#include "common/system/OrvPaths.h"
#include "common/virtualhere/VhArguments.h"
#include "common/virtualhere/VhIntegration.h"

namespace orv {

const char* const kVHProxyProgramName = "vhproxy";
const char* const kVHUsbModuleLibraryName = "libvhusbmodule.so";
const char* const kVHUsbModuleVersionSymbol = "vhUsbModuleVersion";

namespace {

using VersionFunction = const char* (*)();

std::mutex moduleMutex;
std::string modulePath;  // found by the installation check

// Printable, short and not empty: the text goes into log lines and warnings.
bool isUsableVersion(const std::string& version) {
    return !version.empty() && version.size() <= 64 && validateVHArgument(version, VH_ARG_SERVER_NAME);
}

}  // namespace

std::string findVHInstallationFile(const std::string& dir, const std::string& name,
                                   const std::string& applicationDirectory) {
    const std::string installed = std::string(kDefaultInstallDirectory) + "/" + dir + "/" + name;
    if (checkFileAttributes(installed, IS_EXISTING) == CHECK_OK) return installed;
    return applicationDirectory + name;
}

bool checkVirtualHereInstallation(const std::string& applicationDirectory, std::string& error) {
    const std::string proxy = findVHInstallationFile("bin", kVHProxyProgramName, applicationDirectory);
    if (checkFileAttributes(proxy, IS_EXISTING) != CHECK_OK) {
        error = "Can't find the USB proxy program '" + proxy + "'";
        return false;
    }
    const std::string library = findVHInstallationFile("lib", kVHUsbModuleLibraryName, applicationDirectory);
    if (checkFileAttributes(library, IS_EXISTING) != CHECK_OK) {
        error = "Can't find the USB module library '" + library + "'";
        return false;
    }
    std::lock_guard<std::mutex> lock(moduleMutex);
    modulePath = library;
    return true;
}

bool readUSBModuleVersion(const std::string& path, std::string& version, std::string& error) {
    version.clear();
    if (checkFileAttributes(path, IS_EXISTING) != CHECK_OK) {
        error = "Can't find the USB module library '" + path + "'";
        return false;
    }
    try {
        Poco::SharedLibrary library(path);
        if (!library.hasSymbol(kVHUsbModuleVersionSymbol)) {
            error = "The USB module library '" + path + "' has no version";
            library.unload();
            return false;
        }
        auto function = reinterpret_cast<VersionFunction>(library.getSymbol(kVHUsbModuleVersionSymbol));
        const char* text = function();
        std::string found = text != nullptr ? std::string(text) : std::string();
        library.unload();
        if (!isUsableVersion(found)) {
            error = "The USB module library '" + path + "' reports no usable version";
            return false;
        }
        version = found;
        return true;
    } catch (const Poco::Exception& e) {
        error = "Can't load the USB module library '" + path + "': " + e.displayText();
        return false;
    }
}

std::string getUSBModuleVersion() {
    std::lock_guard<std::mutex> lock(moduleMutex);
    // Kept loaded for the life of the process, as the forwarding uses it.
    static Poco::SharedLibrary* loaded = nullptr;
    static std::string version;
    if (loaded != nullptr || modulePath.empty()) return version;
    try {
        auto* library = new Poco::SharedLibrary(modulePath);
        if (library->hasSymbol(kVHUsbModuleVersionSymbol)) {
            auto function = reinterpret_cast<VersionFunction>(library->getSymbol(kVHUsbModuleVersionSymbol));
            const char* text = function();
            const std::string found = text != nullptr ? std::string(text) : std::string();
            if (isUsableVersion(found)) version = found;
        }
        loaded = library;
    } catch (const Poco::Exception& e) {
        logError("Can't load the USB module library '" + modulePath + "': " + e.displayText());
    }
    return version;
}

std::string vhUsbModuleRequiredVersion() { return "16.0.0"; }

bool checkUSBModuleVersion(const std::string& version) {
    const std::string required = vhUsbModuleRequiredVersion();
    if (version == required) return true;
    const std::string shown = version.empty() ? std::string("unknown") : "'" + version + "'";
    if (configVirtualHereIgnoreVersionMismatch.get()) {
        ORV_LOG_WARNING_C(LOG_VH, "USB module library version " + shown + " differs from the required '" + required +
                                      "', used as configured");
        return true;
    }
    disableVirtualHereIntegration("USB module library version " + shown + ", required '" + required + "'");
    return false;
}

}  // namespace orv
