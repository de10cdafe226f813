#include "support/ConfigTestLayers.h"

#include <mutex>
#include <vector>

#include <Poco/Util/SystemConfiguration.h>

#include "common/config/ClientConfig.h"

namespace orv::test {

namespace {

struct Layers {
    Poco::AutoPtr<Poco::Util::LayeredConfiguration> layered = new Poco::Util::LayeredConfiguration;
    Poco::AutoPtr<Poco::Util::MapConfiguration> application = new Poco::Util::MapConfiguration;
    Layers() {
        layered->addWriteable(application, -100);
        layered->add(new Poco::Util::SystemConfiguration, 100);
        ClientConfig::create(*layered);
    }
};

Layers& layers() {
    // Never destroyed: the client configuration object keeps using it.
    static Layers* instance = new Layers;
    return *instance;
}

}  // namespace

Poco::Util::LayeredConfiguration& clientLayers() { return *layers().layered; }

Poco::Util::MapConfiguration& applicationProperties() { return *layers().application; }

ConfigFileLayer::ConfigFileLayer(const std::string& path) : layer_(new Poco::Util::XMLConfiguration(path)) {
    clientLayers().add(layer_, 0);
}

void keepForProcess(ConfigEntry* entry) {
    static std::mutex mutex;
    static std::vector<ConfigEntry*>* kept = new std::vector<ConfigEntry*>;
    std::lock_guard<std::mutex> lock(mutex);
    kept->push_back(entry);
}

ConfigFileLayer::~ConfigFileLayer() { clientLayers().removeConfiguration(layer_); }

}  // namespace orv::test
