// The client's configuration object, the registry of configuration entries
// and the key helpers that every entry load uses.
//
// Every setting is a typed entry (ConfigEntry.h) that registers here on its
// first use. The registry, the remembered values and the file lists are
// process-wide and live until the process ends: they are never destroyed, so
// a reader on any thread never sees them go away, even during exit.
//
// Threading: one recursive mutex (configRegistryMutex) guards the registry,
// the remembered values, the option table and the file lists. It is held only
// around the manager's own data, never while an entry's operation runs, so it
// nests inside the entries' first-use lock without any risk of inversion; the
// first use itself (load, then registerConfigEntry) is serialised by the entry
// family, so concurrent first uses of one entry register it exactly once.
// Everything here may be called from any thread; the layered configuration
// locks itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <Poco/Util/LayeredConfiguration.h>

namespace Poco {
namespace Util {
class OptionSet;
}
}  // namespace Poco

namespace orv {

class ConfigEntry;
class OrvMutex;

/// Abstract base of the configuration object. Never destroyed.
class OrvBaseConfig {
public:
    /// Unused hook of the configuration family; answers 0.
    virtual int configKind() const { return 0; }
    /// Name of the configuration file section with this index, counted from 0;
    /// null past the last section. Callers ask 0, 1, 2 ... and stop at null.
    virtual const char* sectionName(int index) const = 0;

protected:
    OrvBaseConfig() = default;
    ~OrvBaseConfig() = default;
};

/// The process's configuration object over the application's layered
/// configuration (application properties, per-user file, system file,
/// system properties). Created once at start-up, before any entry is read,
/// and never destroyed. Its methods may be called from any thread.
class ClientConfig final : public OrvBaseConfig {
public:
    /// The first call creates the object over `config` (a reference is kept,
    /// so the configuration lives as long as the object); later calls keep
    /// the existing object and ignore their argument.
    static void create(Poco::Util::LayeredConfiguration& config);
    /// The published object; null before create.
    static ClientConfig* instance();

    /// "Client" for 0, "openSSL" for 1, null otherwise.
    const char* sectionName(int index) const override;

    /// The layered configuration that every entry reads from and stores into.
    Poco::Util::LayeredConfiguration& layered() const { return *config_; }

    /// Whether some layer has the key (any element or attribute it selects).
    bool has(const std::string& key) const { return config_->has(key); }
    /// The key's text, `defaultValue` when absent; property references expanded.
    std::string getString(const std::string& key, const std::string& defaultValue) const {
        return config_->getString(key, defaultValue);
    }
    /// Decimal ("," allowed as thousands separator) or "0x"/"0X" hexadecimal;
    /// other text throws Poco::SyntaxException. `defaultValue` when absent.
    int getInt(const std::string& key, int defaultValue) const { return config_->getInt(key, defaultValue); }
    /// Integers (true when not 0) and true/yes/on, false/no/off in any case;
    /// other text throws Poco::SyntaxException. `defaultValue` when absent.
    bool getBool(const std::string& key, bool defaultValue) const { return config_->getBool(key, defaultValue); }
    /// Stores the text in the writeable layer (the application properties).
    void setString(const std::string& key, const std::string& value) { config_->setString(key, value); }

    /// Writes the configuration file at `path` from the registry (the
    /// application property "application.config" when `path` is empty).
    /// With `backup` the old file is copied first (backupConfig). The file is
    /// written to a temporary file beside it, flushed to disk and renamed over
    /// the old one, so an existing file is never left half written; a new file
    /// gets mode 0600, a rewritten one keeps its mode. Returns false with
    /// `errorText` set (and an error line) on any failure: the old file is then
    /// unchanged. `writeAll` switches the write mode to 2 for good; `userMode`
    /// writes only the "User" element of per-user entries.
    /// Start-up thread only: nothing may register entries meanwhile.
    bool writeConfigFile(const std::string& path, bool backup, std::string& errorText, bool writeAll,
                         bool userMode);

private:
    explicit ClientConfig(Poco::Util::LayeredConfiguration& config);
    ~ClientConfig() = delete;

    // One reference held for good: the configuration outlives every reader.
    Poco::Util::LayeredConfiguration* config_;
};

// ---------------------------------------------------------------------------
// Registry of entries

/// The recursive mutex around the registry, the remembered values, the option
/// table and the file lists (see the threading note above).
OrvMutex& configRegistryMutex();

/// Registers `entry` (never null) unless an entry with a byte-equal key is
/// registered already (then true, nothing added, nothing applied). A new
/// entry is appended and the value remembered for its key, if any, is applied
/// with the entry's setFromString (ConfigEntry::applyRememberedValue); the result is that
/// step's result. The registry holds plain pointers and never removes or
/// deletes an entry: entries must live until the process ends.
bool registerConfigEntry(ConfigEntry* entry);

/// The registered entry with exactly this key (byte compare), else null.
ConfigEntry* findConfigEntry(const std::string& key);

/// A copy of the registry in registration order, safe to walk on any thread.
std::vector<ConfigEntry*> configEntryRegistry();

/// Clears the stored mark (hasConfiguredState) of the registered entry with
/// exactly this key and answers true; false when no entry has the key.
bool clearStoredFlag(const std::string& key);

// ---------------------------------------------------------------------------
// Remembered values: values given for a key before its entry registers.

/// Stores the pair (replacing the value of an existing key in place).
void rememberValue(const std::string& key, const std::string& value);
/// The value remembered for the key; false when there is none.
bool rememberedValue(const std::string& key, std::string& value);

/// Sets the registered entry of `key` from `value` (true when it accepts it).
/// The accepted value also replaces any value remembered for the key, so a
/// later registration cannot bring an older one back. Without a registered
/// entry: remembers the value when `remember` is true; answers false.
bool setDeferredValue(const std::string& key, const std::string& value, bool remember);

/// A record of the option table that maps command-line option names to keys.
struct ConfigOptionRecord {
    std::string name;             ///< first letter in upper case
    std::string alternativeName;  ///< also selects the record; stands in for an empty name
    std::string configKey;
    std::string description;
    std::string argumentName;
};
/// Appends a record to the option table (empty in the client).
void addConfigOptionRecord(const ConfigOptionRecord& record);

/// The configuration key of the first option record matching `name` (its
/// alternative name, its name, then the same with the first letter in upper
/// case); `name` itself when none matches. The client's table is empty.
std::string optionNameToKey(const std::string& name);
/// Whether an option record matches `name`.
bool isOptionName(const std::string& name);
/// One option definition per option record with a description and an
/// argument name. The client's table is empty, so this adds nothing.
void addOptionDefinitions(Poco::Util::OptionSet& options);

// ---------------------------------------------------------------------------
// Configuration files read at start-up

/// Appends the path to the loaded list (loaded true) or the missing list.
void recordConfigFile(const std::string& path, bool loaded);
std::vector<std::string> loadedConfigFiles();
std::vector<std::string> missingConfigFiles();

/// Sets `name` to "ubo-skylattice-client.xml" when it is empty and answers the
/// home directory (ending in "/") followed by the last component of `name`.
std::string defaultConfigFilePath(std::string& name);

/// 1 (changed entries only) until setConfigWriteAll, then 2 (all entries).
int configWriteMode();
/// Switches the write mode to 2 for the rest of the process.
void setConfigWriteAll();

// ---------------------------------------------------------------------------
// Key resolution

/// False before the configuration object exists; else whether its layered
/// configuration has the key.
bool configHasKey(const std::string& key);

/// "[@OS=Linux]": the selector that picks the Linux element of a key.
const std::string& getOsKeySuffix();

/// The key to read for an entry whose own key is absent: the old key of the
/// first deprecated-key row whose new key is `key` and whose old key the
/// configuration has (found true; with `log` its deprecation warning is
/// logged); else `key` itself with found false. Needs the configuration object
/// (answers `key`, found false, without it).
std::string resolveDeprecatedKey(const std::string& key, bool& found, bool log);
/// The new key of the first row whose old key is `key` (found true), else `key`.
std::string newKeyForDeprecatedKey(const std::string& key, bool& found);
/// The old key of the first row whose new key is `key` (found true), else `key`.
std::string deprecatedKeyForNewKey(const std::string& key, bool& found);

/// Whether one of the configuration files read at start-up (the loaded list)
/// itself holds the key, as opposed to another layer. The files are parsed
/// afresh; a file that no longer parses counts as not holding it.
bool isKeyInConfigFile(const std::string& key);

/// Re-reads the key of a registered entry from the file named by the property
/// "application.config" and sets the entry when the trimmed text differs from
/// its current text (its setFromString result). False when no entry is
/// registered, the file lacks the key or the texts are equal. A missing
/// property or an unreadable file throws the configuration library's error.
bool reloadFromConfigFile(const std::string& key);

// ---------------------------------------------------------------------------
// Process mode

/// The boolean application property "application.runAsDaemon"; false when it
/// is absent or the configuration object does not exist.
bool isRunAsDaemon();
/// Always false in the client.
bool isRunningAsService();

// ---------------------------------------------------------------------------
// Directories and shell strings (defined with the directory entries)

/// Whether the application frame read a system configuration file; set by the
/// start-up before initPathEntries.
void setSystemConfigFileLoaded(bool loaded);
bool systemConfigFileLoaded();

/// Creates and sets the four directory entries; start-up thread, once, after
/// ClientConfig::create and before the per-user file is opened.
void initPathEntries();

/// The configuration directory (absolute, ends with "/"). After initPathEntries.
std::string getConfPath();
/// The program directory (ends with "/"). After initPathEntries.
std::string getBinPath();
/// The run directory, the configuration directory in the client. After initPathEntries.
std::string getRunPath();
/// The log directory (absolute, ends with "/"): `Client.Paths.LogPath`
/// expanded, or the program directory when that is not an existing directory.
std::string getLogPath();
/// Changes the working directory to getBinPath(); a failure is ignored.
void changeToBinPath();
/// The application properties "application.name" and "application.baseName"
/// ("" when absent or before the configuration object exists).
std::string getApplicationName();
std::string getApplicationBaseName();
/// Logs "Started without configuration file" (information) when no system
/// file was read, then the four directories and the working directory (trace).
void logPaths();

/// The text with its ${NAME} references replaced, one reference per pass, at
/// most 32 passes (a value that refers to itself stops there, with a warning).
/// A variable found neither in the environment nor under "system.env.NAME"
/// of the configuration leaves the text as it stands, with a warning.
std::string expandShellString(const std::string& text);
/// The variable's value from the environment, else from the configuration key
/// "system.env." + name; false (value untouched) when neither has it.
bool lookupEnvironmentVariable(const std::string& name, std::string& value);
/// The text parsed as a path and rendered again: "." and empty segments drop
/// out, ".." removes the segment before it, a leading "~" is the home
/// directory, a final "/" stays. "./" gives "".
std::string normalizePath(const std::string& text);
/// A path under the working directory D as "./" + rest; the parent directory
/// of D itself as "..", a path under it as ".." + "/" + rest (matched only at
/// a "/" boundary); anything else unchanged.
std::string relativeToCurrentDir(const std::string& path);
/// This machine's host name up to its first "." (from the resolver), else the
/// system host name; cached once found; empty when both fail.
std::string getShortHostName();

}  // namespace orv
