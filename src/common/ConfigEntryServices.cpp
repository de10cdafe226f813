#include "ConfigEntryServices.h"


namespace orv {

namespace {

Poco::Util::AbstractConfiguration* noLayers() { return nullptr; }
bool noKey(const std::string&) { return false; }
std::string sameKey(const std::string& key, bool& found, bool)
{
    found = false;
    return key;
}
std::string linuxSuffix() { return "[@OS=Linux]"; }
bool registerNothing(ConfigEntry*) { return true; }
std::string sameText(const std::string& text) { return text; }
std::string noDirectory() { return std::string(); }

} // namespace

ConfigEntryServices& configEntryServices()
{
    static ConfigEntryServices services{noLayers,    noKey,    sameKey,  linuxSuffix,
                                        registerNothing, noKey, sameText, sameText,
                                        sameText,    noDirectory, noDirectory};
    return services;
}

} // namespace orv
