#include "common/system/OrvOsInfo.h"

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include <Poco/Environment.h>
#include <Poco/Exception.h>
#include <Poco/Process.h>
#include <Poco/String.h>

#include "common/system/OrvFileCheck.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"
#include "common/system/OrvStringUtils.h"

namespace orv {

namespace {

const char* nalTypeName(int type) {
    switch (type) {
        case 0: return "NALU_TYPE_UNSPECIFIED";
        case 1: return "NALU_TYPE_CODED_SLICE_OF_NON_IDR_PICTURE";
        case 2: return "NALU_TYPE_CODED_SLICE_DATA_PARTITION_A";
        case 3: return "NALU_TYPE_CODED_SLICE_DATA_PARTITION_B";
        case 4: return "NALU_TYPE_CODED_SLICE_DATA_PARTITION_C";
        case 5: return "NALU_TYPE_CODED_SLICE_OF_IDR_PICTURE";
        case 6: return "NALU_TYPE_SEI";
        case 7: return "NALU_TYPE_SPS";
        case 8: return "NALU_TYPE_PPS";
        case 9: return "NALU_TYPE_ACCESS_UNIT_DELIMITER";
        case 10: return "NALU_TYPE_END_OF_SEQUENCE";
        case 11: return "NALU_TYPE_END_OF_STREAM";
        case 12: return "NALU_TYPE_FILLER_DATA";
        case 13: return "NALU_TYPE_SPS_EXTENSION";
        case 14: return "NALU_TYPE_PREFIX";
        case 15: return "NALU_TYPE_SUBSET_SPS";
        case 19: return "NALU_TYPE_CODED_SLICE_OF_AUXILIARY_PICTURE";
        default: return nullptr;
    }
}

// The pretty name of an os-release file, or false when it has none.
bool readPrettyName(FILE* file, std::string& value) {
    static const char kKey[] = "PRETTY_NAME";
    char line[512];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        if (std::strncmp(line, kKey, sizeof kKey - 1) != 0) continue;
        std::string text = line + sizeof kKey - 1;
        if (!text.empty() && text[0] == '=') text.erase(0, 1);
        text = Poco::trim(text);
        if (!text.empty() && text.front() == '"') text.erase(0, 1);
        if (!text.empty() && text.back() == '"') text.pop_back();
        const std::string::size_type paren = text.find('(');
        if (paren != std::string::npos && paren > 0) text = Poco::trim(text.substr(0, paren - 1));
        value = text;
        return true;
    }
    return false;
}

}  // namespace

OrvOsInfo::OrvOsInfo(std::string root) : root_(std::move(root)), executables_(root_) {}

std::string OrvOsInfo::osVersion() {
    std::lock_guard<std::mutex> guard(cacheLock_);
    if (!versionCache_.empty()) return versionCache_;
    versionCache_ = "Linux";

    FILE* file = safeFopen(root_ + "/etc/os-release", OPEN_READ, true, false, true);
    if (file == nullptr) {
        ORV_LOG_CRITICAL_C(LOG_CONF, "Can't search OS version.");
        return versionCache_;
    }
    std::string prettyName;
    if (readPrettyName(file, prettyName)) {
        versionCache_ = prettyName + " (" + Poco::Environment::osVersion() + ")";
    }
    std::fclose(file);
    return versionCache_;
}

bool OrvOsInfo::isKernelModuleLoaded(const std::string& moduleName) {
    const std::string modprobe = root_.empty() ? findExecutable(CMD_MODPROBE, false)
                                               : executables_.find(CMD_MODPROBE, false);
    if (!modprobe.empty()) {
        try {
            Poco::ProcessHandle handle = Poco::Process::launch(modprobe, std::vector<std::string>{moduleName});
            handle.wait();
        } catch (const Poco::Exception&) {
            // Only the module directory decides; a modprobe that cannot run
            // simply leaves it missing.
        }
    }
    return checkFileAttributes(root_ + "/sys/module/" + moduleName, IS_DIRECTORY) == CHECK_OK;
}

std::string getOSVersion() {
    static OrvOsInfo system;
    return system.osVersion();
}

bool isKernelModuleLoaded(const std::string& moduleName) {
    static OrvOsInfo system;
    return system.isKernelModuleLoaded(moduleName);
}

int32_t traceNalUnits(const uint8_t* data, int32_t length, bool includeNonIdrSlices) {
    // A loop rather than recursion: a buffer of many parameter units must not
    // exhaust the stack.
    for (;;) {
        if (data == nullptr || length < 8) {
            ORV_LOG_DEBUG("Can't sync NALU, stream to short");
            return -1;
        }
        int32_t pos = 0;
        while (pos < length && data[pos] == 0) ++pos;
        if (pos >= length || (pos < 2 && data[pos] != 1) || pos + 1 >= length) {
            ORV_LOG_DEBUG("Can't sync NALU, sync byte not found");
            return -2;
        }
        const int32_t header = pos + 1;
        const int type = data[header] & 0x1f;
        if (type == 1 && !includeNonIdrSlices) return 0;

        const char* name = nalTypeName(type);
        if (name == nullptr) {
            ORV_LOG_DEBUG([&] {
                char decimal[8];
                std::snprintf(decimal, sizeof decimal, "%02d", type);
                return "Unknown NAL type in stream: '" + toHexString(static_cast<uint32_t>(type)) + "/" + decimal +
                       "'";
            }());
            name = "NALU_TYPE_UNSPECIFIED";
        }
        ORV_LOG_DEBUG(std::string(name) + ", len " + std::to_string(length));

        if ((type != 6 && type != 7 && type != 8) || header >= length - 4) return 0;
        int32_t next = -1;
        for (int32_t p = header + 1; p <= length - 4; ++p) {
            if (data[p] == 0 && data[p + 1] == 0 && (data[p + 2] == 1 || (data[p + 2] == 0 && data[p + 3] == 1))) {
                next = p;
                break;
            }
        }
        if (next < 0) return 0;
        data += next;
        length -= next;
        includeNonIdrSlices = false;
    }
}

}  // namespace orv
