// The TLS files named by configuration entries (key and certificate files),
// and the default error key and certificate that stand in for an unusable one.
//
// A configured file is used only when it is a readable regular file that
// others cannot write. A bare file name is looked up in the configuration
// directory and in /etc, never relative to the working directory. When the
// file cannot be used, a fresh private key and a self-signed certificate are
// made at run time and kept as "defaultErrorKey.pem" and "defaultErrorCert.pem"
// (mode 0600) in the user's configuration directory; no key is built into
// the program.
//
// Threading: start-up thread only; the flags are atomics so that other
// threads may read them.
#pragma once

#include <atomic>
#include <string>
#include <vector>

namespace orv {

class ConfigFilePathValue;

/// Both default error files are in place and have been announced.
extern std::atomic<bool> defaultErrorFilesInstalled;
/// A default error file is unreadable or cannot be written: TLS access is to be disabled.
extern std::atomic<bool> sslAccessDisabled;
/// A configured TLS file was unusable and the default error files stand in for it.
extern std::atomic<bool> sslDefaultFilesInUse;

/// The directories searched for a bare file name, in order: the
/// configuration directory (when known), then "/etc".
std::vector<std::string> sslFileSearchDirs();

/// True when `path` names a regular file with its owner-read bit set that
/// others cannot write. When false, `exists` tells whether a regular file is
/// there (unreadable, or writable by others).
bool isFileReadable(const std::string& path, bool& exists);

/// True when the file was found; `path` then holds the absolute path under
/// which it was found. An absolute path is only checked; a relative path with
/// a directory part is taken relative to the configuration directory; a bare
/// name is searched in sslFileSearchDirs(). The working directory is never
/// consulted. On false `path` is unchanged.
bool findFileInSearchDirs(std::string& path);

/// Makes sure both default error files are in the configuration directory,
/// making a new key and certificate when the key is missing (and a new
/// certificate for an existing key when only the certificate is missing).
/// False after a critical line, with sslAccessDisabled set; a file that could
/// not be written whole is removed again.
bool installDefaultErrorFiles();

/// Resolves the file of `entry` (see above) and sets the entry to its
/// absolute path; falls back to the default error files when the file is
/// unusable. `usedDefault` is set when the configuration lacks the entry's
/// key; `label` names the file's role in log lines. True when the entry ends
/// with a usable file or the default error files are in place.
bool resolveSslFileEntry(ConfigFilePathValue& entry, bool& usedDefault, const std::string& label);

}  // namespace orv
