#include "common/config/ConfigCookies.h"

#include <mutex>

#include "common/core/OrvLogComponents.h"

namespace orv {

namespace {
const std::list<std::string> anyText;
std::once_flag cookieEntriesRegistered;

void logCookieName(const std::string& name) { ORV_LOG_DEBUG_C(LOG_CONF, "Cookie name changed: " + name); }
}  // namespace

// Never destroyed: readers on other threads may outlive static destruction.
ConfigStringValue& configSessionCookieName =
    *new ConfigStringValue("Client.SessionCookieName", "SID", anyText, 0x201, LOG_NET);
ConfigStringValue& configHTTPSessionCookieName =
    *new ConfigStringValue("Client.HTTPSessionCookieName", "httpSID", anyText, 0x201, LOG_NET);
ConfigStringValue& configLibAvDirectory =
    *new ConfigStringValue("Client.LibAvDirectory", "", anyText, 0x101, LOG_DECODER);
ConfigStringValue& configDebugComponentsVerbose =
    *new ConfigStringValue("Client.Debug.ComponentsVerbose", "", anyText, 0x106, LOG_OTHER);
ConfigStringValue& configDebugComponentsDebug =
    *new ConfigStringValue("Client.Debug.ComponentsDebug", "", anyText, 0x106, LOG_OTHER);
ConfigStringValue& configDebugComponentsTrace =
    *new ConfigStringValue("Client.Debug.ComponentsTrace", "", anyText, 0x106, LOG_OTHER);

void registerCookieAndDebugEntries() {
    configSessionCookieName.firstUse();
    configLibAvDirectory.firstUse();
    if (configSessionCookieName != "SID") logCookieName(configSessionCookieName.getValue());
    configHTTPSessionCookieName.firstUse();
    if (configHTTPSessionCookieName != "httpSID") logCookieName(configHTTPSessionCookieName.getValue());
    for (ConfigStringValue* entry : {&configDebugComponentsTrace, &configDebugComponentsDebug,
                                     &configDebugComponentsVerbose}) {
        // The callback comes only with this registration: an entry that
        // something registered earlier keeps none.
        if (!entry->isFirstUseDone()) entry->firstUse(onDebugComponentsChanged);
    }
}

std::string getSessionCookieName(bool secure) {
    std::call_once(cookieEntriesRegistered, registerCookieAndDebugEntries);
    return secure ? configSessionCookieName.getValue() : configHTTPSessionCookieName.getValue();
}

bool onDebugComponentsChanged(const std::string& key, const std::string& value, bool& first, bool& second) {
    first = false;
    second = false;
    if (key == "Client.Debug.ComponentsVerbose") {
        configDebugComponentsVerbose.setFromString(value);
        verboseComponentMask.store(parseLogTopics(value));
    } else if (key == "Client.Debug.ComponentsDebug") {
        configDebugComponentsDebug.setFromString(value);
        debugComponentMask.store(parseLogTopics(value));
    } else if (key == "Client.Debug.ComponentsTrace") {
        configDebugComponentsTrace.setFromString(value);
        traceComponentMask.store(parseLogTopics(value));
    }
    return true;
}

}  // namespace orv
