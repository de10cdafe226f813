// The services of the configuration manager that the entries call: the layered
// configuration of the client configuration object, key lookups, the registry, the
// shell-text helpers and the base directories.
//
// Interim seam: the entries reach these services through this table until the client
// configuration object (ClientConfig.h) provides them; then the table goes away and the
// entries call the manager directly. The defaults behave as before the client
// configuration object exists: no key is present, nothing is registered, texts pass
// through unchanged and the base directories are empty.
//
// Threading: the table is filled once before entries are first used; afterwards it is
// only read.
#pragma once

#include <string>

namespace Poco {
namespace Util {
class AbstractConfiguration;
}
} // namespace Poco

namespace orv {

class ConfigEntry;

struct ConfigEntryServices {
    // The layered configuration; null while the client configuration object does not exist.
    Poco::Util::AbstractConfiguration* (*layers)();
    // Some layer has the key.
    bool (*hasKey)(const std::string& key);
    // A present deprecated key for the key (found set), else the key (found clear).
    std::string (*resolveDeprecatedKey)(const std::string& key, bool& found, bool log);
    // "[@OS=Linux]".
    std::string (*osKeySuffix)();
    // Adds the entry to the registry unless its key is there; applies a remembered value.
    bool (*registerEntry)(ConfigEntry* entry);
    // The configuration file itself holds the key.
    bool (*isKeyInConfigFile)(const std::string& key);
    // ${NAME} references expanded from the environment.
    std::string (*expandShellString)(const std::string& text);
    // The text parsed and rendered again as a path.
    std::string (*normalizePath)(const std::string& text);
    // A path under the working directory (or its parent) written relative to it.
    std::string (*relativeToCurrentDir)(const std::string& path);
    // The run directory and the configuration directory, each ending in "/".
    std::string (*runPath)();
    std::string (*confPath)();
};

// The process-wide table. Start-up (and tests) may replace entries before first use.
ConfigEntryServices& configEntryServices();

} // namespace orv
