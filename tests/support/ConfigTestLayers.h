// The process's client configuration object for configuration tests, built
// over layers as the start-up builds them: the application's properties
// (writeable, consulted first), configuration files added by the test, and
// the system properties (environment, consulted last).
#pragma once

#include <string>
#include <utility>

#include <Poco/AutoPtr.h>
#include <Poco/Util/LayeredConfiguration.h>
#include <Poco/Util/MapConfiguration.h>
#include <Poco/Util/XMLConfiguration.h>

namespace orv {
class ConfigEntry;
}

namespace orv::test {

/// Creates the layered configuration and orv::ClientConfig over it on the first
/// call; every later call answers the same object.
Poco::Util::LayeredConfiguration& clientLayers();

/// The writeable application-property layer of clientLayers().
Poco::Util::MapConfiguration& applicationProperties();

/// One XML configuration file added as a layer for the object's lifetime.
/// Like the start-up, files share one priority and a file added later is
/// consulted first (so add the system file, then the per-user file).
class ConfigFileLayer {
public:
    /// Parses the file (throws the parser's exception when it does not parse).
    explicit ConfigFileLayer(const std::string& path);
    ~ConfigFileLayer();
    ConfigFileLayer(const ConfigFileLayer&) = delete;
    ConfigFileLayer& operator=(const ConfigFileLayer&) = delete;

private:
    Poco::AutoPtr<Poco::Util::XMLConfiguration> layer_;
};

/// Keeps an entry alive and reachable for the rest of the process: the
/// registry holds plain pointers, and an entry it refused must not count as lost.
void keepForProcess(ConfigEntry* entry);

/// A new entry kept for the rest of the process.
template <typename T, typename... Args>
T& newEntry(Args&&... args) {
    T* entry = new T(std::forward<Args>(args)...);
    keepForProcess(entry);
    return *entry;
}

}  // namespace orv::test
