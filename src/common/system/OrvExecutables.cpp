#include "common/system/OrvExecutables.h"

#include <utility>

#include "common/system/OrvFileCheck.h"
#include "common/core/OrvLogger.h"

namespace orv {

const char* const systemProgramDirectories[] = {
    "/bin/", "/sbin/", "/usr/bin/", "/usr/sbin/", "/usr/local/bin/", "/usr/local/sbin/", "",
};

GuardedText applicationPath;

namespace {

const char* const kCommandNames[OS_COMMAND_COUNT] = {
    "pidof",  "tail",      "sed",   "last",    "tr",       "awk",        "grep",   "egrep",       "cat",  "lspci",
    "ls",     "who",       "cut",   "pulseaudio", "pbcopy", "plutil",    "caffeinate", "sw_vers", "finger",
    "loginctl", "ps",      "pactl", "xdg-open", "modprobe", "xset",      "notify-send", "bash",   "defaults",
};

}  // namespace

std::string getOsCommand(int key) {
    if (key < 0 || key >= OS_COMMAND_COUNT) {
        logCritical("Undefined request for os command, key value = " + std::to_string(key));
        return std::string();
    }
    return kCommandNames[key];
}

ExecutableSearch::ExecutableSearch(std::string root) : root_(std::move(root)) {}

std::string ExecutableSearch::find(int key, bool quiet) {
    OrvScopedLock guard(&lock_);
    if (!initialised_) {
        for (std::string& entry : cache_) entry.clear();
        initialised_ = true;
    }
    if (key < 0 || key >= OS_COMMAND_COUNT) return getOsCommand(key);
    if (!cache_[key].empty()) return cache_[key];

    const std::string name = getOsCommand(key);
    for (const char* const* directory = systemProgramDirectories; **directory != '\0'; ++directory) {
        const std::string candidate = root_ + *directory + name;
        if (checkFileAttributes(candidate, IS_EXECUTABLE) == CHECK_OK) {
            cache_[key] = candidate;
            return candidate;
        }
    }
    if (!quiet) ORV_LOG_DEBUG("Can't find executable '" + name + "'");
    return std::string();
}

std::string findExecutable(int key, bool quiet) {
    static ExecutableSearch search;
    return search.find(key, quiet);
}

}  // namespace orv
