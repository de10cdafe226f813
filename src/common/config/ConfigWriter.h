// The writer of the XML configuration file and its backups.
//
// The file holds the registered entries of the sections "Client" and
// "openSSL": one element per key part, a group's "Enabled" entry as an
// attribute of the group's element, entries at their default as comments.
// Secret (password) values are never written. Every file written here parses
// again with the XML configuration reader.
//
// Threading: the start-up thread writes the file while no other thread
// registers entries; the functions walk a copy of the registry.
#pragma once

#include <cstdio>
#include <string>

namespace orv {

/// Writes the entries below `prefix` (a dotted key of `depth` parts) that
/// writeToConfigEnabled admits, names of one level in byte order, groups and
/// leaves mixed, two blanks per level. Errors show in ferror(out).
void writeConfigSection(FILE* out, const std::string& prefix, int depth, bool userMode);

/// Finds the first registered "Enabled" entry directly below `groupKey`; when
/// the writer admits it, sets `value` (its getValueString) and `atDefault`
/// (isAtDefault) and answers true; otherwise false, outputs untouched.
bool getGroupEnabledValue(const std::string& groupKey, std::string& value, bool& atDefault, bool userMode);

/// Counts the admitted registered entries whose parent path begins with
/// `groupKey` (plain text prefix); true when the count is not 0.
bool countWritableGroupEntries(const std::string& groupKey, int& count, bool userMode);

/// Writes the file through ClientConfig::writeConfigFile (write-all and user
/// mode off) and answers its result; failures are also logged.
bool writeClientConfigFile(const std::string& path, bool backup);

/// Copies the file at `path`, byte for byte, to
/// <getConfPath()>backup/<base name>.<YYYYmmddHHMMSS>.xml (the configuration
/// directory itself when it has no "backup" directory). `backupPath` is
/// emptied first and holds the backup's path once formed. The copy goes to a
/// temporary file that is flushed and renamed into place (ReplacingFile:
/// mode 0600, or the mode of a backup it replaces). False, with an error
/// line, when the file is missing or any step fails.
bool backupConfig(const std::string& path, std::string& backupPath);

}  // namespace orv
