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
ConfigStringValue& configSessionCookieName = *new ConfigStringValue(
    "Client.SessionCookieName", "SID", anyText, CONFIG_FLAG_NEVER_WRITE_A | CONFIG_FLAG_CARRIED_1, LOG_NET);
ConfigStringValue& configHTTPSessionCookieName = *new ConfigStringValue(
    "Client.HTTPSessionCookieName", "httpSID", anyText, CONFIG_FLAG_NEVER_WRITE_A | CONFIG_FLAG_CARRIED_1, LOG_NET);
ConfigStringValue& configLibAvDirectory = *new ConfigStringValue(
    "Client.LibAvDirectory", "", anyText, CONFIG_FLAG_CARRIED_100 | CONFIG_FLAG_CARRIED_1, LOG_DECODER);
ConfigStringValue& configDebugComponentsVerbose =
    *new ConfigStringValue("Client.Debug.ComponentsVerbose", "", anyText,
                           CONFIG_FLAG_CARRIED_100 | CONFIG_FLAG_GUEST_SHADOW | CONFIG_FLAG_EXPOSED, LOG_OTHER);
ConfigStringValue& configDebugComponentsDebug =
    *new ConfigStringValue("Client.Debug.ComponentsDebug", "", anyText,
                           CONFIG_FLAG_CARRIED_100 | CONFIG_FLAG_GUEST_SHADOW | CONFIG_FLAG_EXPOSED, LOG_OTHER);
ConfigStringValue& configDebugComponentsTrace =
    *new ConfigStringValue("Client.Debug.ComponentsTrace", "", anyText,
                           CONFIG_FLAG_CARRIED_100 | CONFIG_FLAG_GUEST_SHADOW | CONFIG_FLAG_EXPOSED, LOG_OTHER);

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
