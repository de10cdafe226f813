// Diagnostics over the configuration: the files read, keys that no entry
// uses, a listing of the registered entries, a backup comparison, and the
// run-time update of one entry by key.
//
// Threading: any thread; they walk a copy of the registry. Secret (password)
// values never appear in their lines or error texts.
#pragma once

#include <string>

namespace orv {

class ClientConfig;

/// Logs the configuration files read and those looked for in vain: with no
/// file read, "Started without config file" and one "Config file not found
/// '<path>'" debug line each; otherwise "Config file loaded: '<path>'" debug
/// lines and the not-found lines at trace level. All CONF lines.
void logConfigFiles();

/// Warns about every leaf key under "Client" and "openSSL.client" (server
/// mode: "Server" and "openSSL.server") that no registered entry uses: an old
/// key as "Deprecated configuration path: '<old>', use '<new>'", any other as
/// "Unidentified configuration value: '<key>'". Needs the configuration object.
void checkConfigKeys(bool serverMode);

/// The recursive step of checkConfigKeys for one key and everything below it.
void checkConfigKey(const ClientConfig& config, const std::string& key);

/// One group of CONF debug lines per registered entry: "Got <key> <value>
/// <stored> '<exposed|not exposed>' <type>", then its allowed values or its
/// bounds. A secret's values are listed as "(hidden)".
void logConfigEntries();

/// True when both files are regular files that open and hold the same bytes;
/// false otherwise (an error line for a file that cannot be opened).
bool configMatchesBackup(const std::string& configPath, const std::string& backupPath);

/// Sets the registered entry of `key` from `value`, after checking it against
/// the entry's bounds (read as a size: "2k" is 2048, computed in checked 64-bit
/// arithmetic) or its allowed values. An entry with a change callback gets the
/// value through it. False with `errorText` set and an error line
/// ("Update config value: " + text) when the key is unknown, the value is not a
/// number, out of range or not allowed, or the entry refuses it. Never throws.
bool updateConfigValue(const std::string& key, const std::string& value, std::string& errorText, bool& first,
                       bool& second);

}  // namespace orv
