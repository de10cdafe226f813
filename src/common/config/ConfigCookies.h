// The names of the server's session cookie and the settings that select log
// components, whose changes at run time reach the logger's masks.
//
// Threading: getSessionCookieName may be called from any thread; its first
// call registers the unit's entries exactly once. onDebugComponentsChanged
// runs on the thread of updateConfigValue's caller; the masks are atomics.
#pragma once

#include <string>

#include "common/config/ConfigStringValue.h"

namespace orv {

extern ConfigStringValue& configSessionCookieName;      ///< `Client.SessionCookieName`, "SID"
extern ConfigStringValue& configHTTPSessionCookieName;  ///< `Client.HTTPSessionCookieName`, "httpSID"
/// `Client.LibAvDirectory`: where the FFmpeg loaders look first.
extern ConfigStringValue& configLibAvDirectory;
extern ConfigStringValue& configDebugComponentsVerbose;  ///< `Client.Debug.ComponentsVerbose`
extern ConfigStringValue& configDebugComponentsDebug;    ///< `Client.Debug.ComponentsDebug`
extern ConfigStringValue& configDebugComponentsTrace;    ///< `Client.Debug.ComponentsTrace`

/// The session cookie's name for a TLS (secure) or a plain connection: the
/// current text of `Client.SessionCookieName` or `Client.HTTPSessionCookieName`.
/// The first call runs registerCookieAndDebugEntries.
std::string getSessionCookieName(bool secure);

/// Registers the unit's entries, logs configured cookie names that differ from
/// their defaults ("Cookie name changed: " + name) and gives the three
/// component entries onDebugComponentsChanged as change callback (only to
/// those that were not registered yet). Runs once, from getSessionCookieName.
void registerCookieAndDebugEntries();

/// Change callback of the three component entries: sets the entry named by
/// `key` from `value` and its mask to parseLogTopics(value); any other key
/// changes nothing. Clears both flags; always true.
bool onDebugComponentsChanged(const std::string& key, const std::string& value, bool& first, bool& second);

}  // namespace orv
