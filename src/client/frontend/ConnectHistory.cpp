#include "client/frontend/ConnectHistory.h"

#include <algorithm>
#include <fstream>

#include <Poco/File.h>
#include <Poco/Path.h>

#include "client/frontend/ConnectFrontEnd.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"
#include "common/system/OrvPaths.h"
#include "common/system/OrvReplacingFile.h"

namespace orv {

namespace {
constexpr std::size_t MAX_LINE = 2048;
}

std::string ConnectHistory::defaultPath() { return expandHomeDirectory("~/.ubo-skylattice/connect-history"); }

ConnectHistory::ConnectHistory(std::string path) : path_(std::move(path)) {}

std::string ConnectHistory::storedForm(const std::string& address) {
    std::string normalized;
    std::string errorText;
    if (!normalizeServerAddress(address, normalized, errorText)) return std::string();
    // Drop user information, query and fragment from the normalised text.
    const std::size_t schemeEnd = normalized.find("://");
    const std::size_t authorityStart = schemeEnd + 3;
    std::size_t pathStart = normalized.find('/', authorityStart);
    if (pathStart == std::string::npos) pathStart = normalized.size();
    std::string authority = normalized.substr(authorityStart, pathStart - authorityStart);
    const std::size_t at = authority.rfind('@');
    if (at != std::string::npos) authority.erase(0, at + 1);
    std::string path = normalized.substr(pathStart);
    const std::size_t cut = path.find_first_of("?#");
    if (cut != std::string::npos) path.erase(cut);
    return normalized.substr(0, authorityStart) + authority + path;
}

bool ConnectHistory::load() {
    entries_.clear();
    if (!Poco::File(path_).exists()) return true;
    std::ifstream in(path_);
    if (!in) {
        ORV_LOG_WARNING_C(LOG_NET, "Can't read connect history '" + path_ + "'");
        return false;
    }
    std::string line;
    while (std::getline(in, line) && entries_.size() < MAX_ENTRIES) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.size() > MAX_LINE) continue;
        const std::string stored = storedForm(line);
        if (stored.empty() || std::find(entries_.begin(), entries_.end(), stored) != entries_.end()) continue;
        entries_.push_back(stored);
    }
    return true;
}

bool ConnectHistory::add(const std::string& address) {
    const std::string stored = storedForm(address);
    if (stored.empty()) return false;
    entries_.erase(std::remove(entries_.begin(), entries_.end(), stored), entries_.end());
    entries_.insert(entries_.begin(), stored);
    if (entries_.size() > MAX_ENTRIES) entries_.resize(MAX_ENTRIES);
    return save();
}

bool ConnectHistory::save() {
    std::string reason;
    try {
        Poco::File(Poco::Path(path_).parent()).createDirectories();
    } catch (const std::exception& e) {
        reason = e.what();
    }
    ReplacingFile file;
    if (reason.empty() && file.open(path_, reason)) {
        for (const std::string& entry : entries_) std::fprintf(file.stream(), "%s\n", entry.c_str());
        if (file.commit(reason)) return true;
    }
    ORV_LOG_WARNING_C(LOG_NET, "Can't write connect history '" + path_ + "': " + reason);
    return false;
}

}  // namespace orv
