#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <list>
#include <mutex>
#include <string>
#include <vector>

namespace Poco {
namespace Util {
class AbstractConfiguration;
}
} // namespace Poco

namespace orv {

// Flag bits of an entry's flag word. The entry family tests most of them; those
// marked "never tested" are only carried along in the flag word.
constexpr int CONFIG_FLAG_CARRIED_1 = 0x1;        // carried, never tested
constexpr int CONFIG_FLAG_EXPOSED = 0x2;          // the entry listing reports the entry as exposed
constexpr int CONFIG_FLAG_GUEST_SHADOW = 0x4;     // set on guest shadow entries, never tested
constexpr int CONFIG_FLAG_QUIET = 0x8;            // change lines left out (or at trace level for text)
constexpr int CONFIG_FLAG_USER_FILE = 0x10;       // belongs in the per-user file
constexpr int CONFIG_FLAG_GUEST_OVERRIDE = 0x40;  // a load creates a guest shadow entry
constexpr int CONFIG_FLAG_ALWAYS_WRITE = 0x80;    // written whatever the write mode
constexpr int CONFIG_FLAG_CARRIED_100 = 0x100;    // carried, never tested
constexpr int CONFIG_FLAG_NEVER_WRITE_A = 0x200;  // never written (read, but not written back)
constexpr int CONFIG_FLAG_NEVER_WRITE_B = 0x400;  // never written, as the bit above
constexpr int CONFIG_FLAG_NEVER_WRITE = CONFIG_FLAG_NEVER_WRITE_A | CONFIG_FLAG_NEVER_WRITE_B; // either bit
constexpr int CONFIG_FLAG_WRITE_ALL_ONLY = 0x800; // written in write-all mode, and only when changed
constexpr int CONFIG_FLAG_NO_COMMENT = 0x1000;    // never written as a commented-out default

// Bound value that means "no bound" for minimum and maximum.
constexpr int CONFIG_NO_BOUND = -42;

// Write-mode bits of the configuration file writer.
constexpr int CONFIG_WRITE_CHANGED = 0x1;
constexpr int CONFIG_WRITE_ALL = 0x2;

// Type ids answered by getType().
constexpr int CONFIG_TYPE_TEXT = 0;
constexpr int CONFIG_TYPE_INT = 1;
constexpr int CONFIG_TYPE_DOUBLE = 2;
constexpr int CONFIG_TYPE_BOOL = 3;
constexpr int CONFIG_TYPE_TRISTATE = 4;

// Change callback a first-use site may attach: key, new value text and two out flags.
// Stored and copied only; nothing in the entry family calls it.
using ConfigChangeCallback = bool (*)(const std::string& key, const std::string& value, bool& outA,
                                      bool& outB);

// The lock that serialises first use (load + registration) of every entry.
// Recursive: a load may read other entries (the base directories of the path entries)
// and the registration may apply a remembered value. Taken only until an entry's first
// use is complete; readers after that never touch it.
std::recursive_mutex& configEntryMutex();

// Abstract base of every configuration entry: a dotted key, a flag word, a log-component
// mask and the state marks that the loads, setters and the file writer use.
// Entries are long-lived process-wide objects (static or never freed): the registry keeps
// plain pointers to them for the rest of the process.
// Reading a setting: entry.get() on the typed class (first use, then the value), or
// firstUse(callback) once and getValue() afterwards.
// Threading: any thread may read or set an entry at any time. The state marks are atomics;
// first use and every load are serialised by configEntryMutex(); the key, its parts and
// the flag word never change after construction.
class ConfigEntry {
public:
    // Builds the key parts (split at every ".", empty parts kept) and the parent path.
    ConfigEntry(const std::string& key, int flags, uint64_t logMask);
    virtual ~ConfigEntry();

    ConfigEntry& operator=(const ConfigEntry&) = delete;

    // --- text forms and properties (slots 0..10) ---
    // The current value in its configured form.
    virtual std::string toString() const = 0;
    // The stored (default) value as text.
    virtual std::string storedToString() const = 0;
    // Type id (CONFIG_TYPE_*); 0 (text) unless a typed class says otherwise.
    virtual int getType() const;
    // True when the entry has a minimum or a maximum.
    virtual bool hasRange() const;
    virtual int getMin() const;
    virtual int getMax() const;
    virtual bool hasAllowedValues() const;
    // The list of allowed texts, or null when the entry has none.
    virtual const std::list<std::string>* getAllowedValues() const;
    // The value in its form for the configuration file; toString() unless overridden.
    virtual std::string toFileString() const;
    // The effective current value as text.
    virtual std::string effectiveToString() const = 0;
    // What other parts call to read any entry as text; does not load.
    std::string getValueString() const;
    // Parses, validates and makes a text current; false when rejected.
    virtual bool setFromString(const std::string& text) = 0;
    // Sets the configured mark and stores effectiveToString() under the key in the
    // layered configuration of the client configuration object (nothing without one).
    virtual void storeToConfiguration();

    // True when the entry's value must never show in log lines, listings or files
    // (password entries and text entries copied from them).
    virtual bool isValueHidden() const;

    // --- first use ---
    // First-use protocol: on the first call, marks the entry registered, loads it unless
    // already loaded, registers it with the configuration registry and attaches the change
    // callback (mode 1 without one, 0 with one). Later calls cost one atomic load.
    // Thread-safe: concurrent first users load and register the entry exactly once.
    // Before the client configuration object exists the entry registers with its default
    // and loads on its first read after the object exists.
    void firstUse(ConfigChangeCallback callback = nullptr);
    // First use as the guest shadow entries do it: no callback, callback mode 0.
    void firstUseAsShadow();
    // True once firstUse() has completed.
    bool isFirstUseDone() const { return firstUseDone_.load(std::memory_order_acquire); }

    // When the configuration lacks the key, stores getValueString() under it.
    void storeIfMissing(Poco::Util::AbstractConfiguration& configuration) const;

    // --- write-back queries ---
    // False with flag 0x1000; otherwise true when equal to the default or keeping the stored value.
    bool isAtDefault() const;
    // The configured mark is set and the layered configuration has the key.
    bool isConfigured() const;
    // Registered and the configuration file itself holds the key.
    bool isRegisteredAndInFile() const;
    // Equals-default and keep-stored both clear.
    bool isChanged() const { return !isEqualsDefault() && !isKeepStored(); }

    // --- key ---
    const std::string& getKey() const { return key_; }
    const std::string& getParentPath() const { return parentPath_; }
    const std::vector<std::string>& getKeyParts() const { return keyParts_; }
    int getKeyPartCount() const { return keyPartCount_; }
    // The last key part (empty for an empty key).
    std::string getLeafName() const;

    int getFlags() const { return flags_; }
    uint64_t getLogMask() const { return logMask_; }

    // --- state marks ---
    bool hasConfiguredState() const { return configured_.load(); }
    bool isLoaded() const { return loaded_.load(std::memory_order_acquire); }
    bool isKeyFound() const { return keyFound_.load(); }
    bool isEqualsDefault() const { return equalsDefault_.load(); }
    bool isRegistered() const { return registered_.load(); }
    bool isKeepStored() const { return keepStored_.load(); }
    // Owners of a value derived for this run only set it: the file then gets the stored value.
    void setKeepStored(bool keep) { keepStored_.store(keep); }
    // Clears the stored mark (hasConfiguredState); for the registry's clearStoredFlag.
    void clearConfiguredState() { configured_.store(false); }

    // --- remembered values (defined with the registry) ---
    // Sets the entry from the value remembered for its key: true when nothing is
    // remembered. Accepted: " set by command line option" (CONF debug line). Rejected:
    // the entry keeps its value; the warning "<key>: invalid command line option,
    // reverting to <value>" (the value masked for secret entries); false.
    static bool applyRememberedValue(ConfigEntry& entry);
    // Sets the entry from `text`; when it accepts, remembers the text for its key
    // (through setDeferredValue) so that a later first load cannot undo it. Answers
    // whether the entry accepted the text.
    static bool setAndRemember(ConfigEntry& entry, const std::string& text);
    bool isSetAtRunTime() const { return setAtRunTime_.load(); }

    ConfigChangeCallback getChangeCallback() const { return changeCallback_.load(); }
    int getCallbackMode() const { return callbackMode_.load(); }

protected:
    // Copies every base field member by member (for the text entry's copy constructor).
    ConfigEntry(const ConfigEntry& other);

    // Loads the value for first use, discarding the typed result.
    virtual void loadForFirstUse() = 0;

    // The change-line kind word: "Configuration" once first use began, else "Dynamic".
    const char* kindWord() const { return isRegistered() ? "Configuration" : "Dynamic"; }

    // The layered configuration of the client configuration object; null before it exists.
    static Poco::Util::AbstractConfiguration* configLayers();
    // Reads the text under the key (references expanded) into `text`, `fallback` when the
    // key is absent or no configuration exists. False when the references do not expand
    // (a value that refers to itself): `text` is then the value as written.
    static bool readConfiguredText(const std::string& key, const std::string& fallback,
                                   std::string& text);
    // Logs a warning under the entry's own log-component mask.
    void warnEntry(const std::string& text) const;
    // The rejection warning of every entry kind: "Illegal value '<value>' for config
    // setting <key>.  Using default value '<kept>'", or "Keeping value" when `keeping`;
    // `suffix` follows the closing quote.
    void warnIllegalValue(const std::string& value, bool keeping, const std::string& kept,
                          const char* suffix = "") const;
    // Logs a change line of the configuration component at debug rule.
    static void logChangeDebug(const std::string& text);
    // Logs a change line of the configuration component at trace rule.
    static void logChangeTrace(const std::string& text);

    // Step 1 of a load applies: the key is not a guest key, has a guest alternative and
    // the flags carry 0x40.
    bool takesGuestShadow() const;
    // True once this entry has created its guest shadow.
    bool hasGuestShadow() const { return guestShadow_.load() != nullptr; }
    // Keeps a new guest shadow for the rest of the process (never deleted), stores its value
    // in the layered configuration when its key is missing there and runs its first use.
    // An entry keeps only its first shadow, so repeated loads create no further objects.
    void installGuestShadow(ConfigEntry* shadow);

    // Effective key of a load: the key when present, otherwise (attribute form when
    // tryAttribute and present) else the deprecated key; found tells whether any was present.
    std::string effectiveKey(bool tryAttribute, bool& found) const;
    // The key to read: effective key plus the OS selector when present, else plus "[@OS=]".
    static std::string readKey(const std::string& effective);
    // Steps 1 and 2 of a guest-alternative load: false when the key has no guest
    // alternative; otherwise the guest key (or its attribute form, or its deprecated key)
    // to read, with the key-found mark set to whether one was present.
    bool guestAlternativeKeyForLoad(std::string& guestKey);
    // Some layer of the layered configuration has the key (false without one).
    static bool layersHave(const std::string& key);

    void setLoaded(bool v) { loaded_.store(v, std::memory_order_release); }
    void setKeyFound(bool v) { keyFound_.store(v); }
    void setEqualsDefault(bool v) { equalsDefault_.store(v); }
    void setConfiguredState(bool v) { configured_.store(v); }
    void setSetAtRunTime(bool v) { setAtRunTime_.store(v); }
    void markValueReady() { valueReady_.store(true, std::memory_order_release); }
    bool isValueReady() const { return valueReady_.load(std::memory_order_acquire); }

private:
    void firstUseImpl(ConfigChangeCallback callback, int mode);

    std::vector<std::string> keyParts_;
    int keyPartCount_ = 0;
    uint64_t logMask_;
    std::string key_;
    std::string parentPath_;
    std::atomic<bool> configured_{true};
    std::atomic<bool> loaded_{false};
    std::atomic<bool> keyFound_{false};
    std::atomic<bool> equalsDefault_{true};
    std::atomic<bool> registered_{false};
    int flags_;
    std::atomic<ConfigChangeCallback> changeCallback_{nullptr};
    std::atomic<int> callbackMode_{1};
    std::atomic<bool> keepStored_{false};
    std::atomic<bool> setAtRunTime_{false};
    // Completion marks that readers test without the lock.
    std::atomic<bool> firstUseDone_{false};
    std::atomic<bool> valueReady_{false};
    std::atomic<ConfigEntry*> guestShadow_{nullptr};
};

// True when the key begins with "Server.MultiSession.Guest".
bool isGuestAlternativeKey(const std::string& key);
// "Server.MultiSession.Guest" + key for keys that begin with "Server.", else "".
std::string guestAlternativeKey(const std::string& key);

// The process-wide guest-alternative switch: false for the whole run unless a program
// that runs guest sessions sets it before entries are first read.
bool isGuestAlternativeEnabled();
void setGuestAlternativeEnabled(bool enabled);

// Whether the entry is written to the file being written (write mode bits 0x1/0x2,
// userFile while the per-user file is written). A mode with neither bit gives false
// after a critical line.
bool writeToConfigEnabled(const ConfigEntry& entry, int writeMode, bool userFile);

// Writes one leaf element and its line end (the caller writes the indentation).
// Values are written as XML character data ("&", "<", ">" escaped, a carriage return
// as "&#13;", bytes that XML cannot carry as U+FFFD); a commented form never holds "--";
// a hidden (password) value is never written: its element is the commented empty form.
// Every line written parses again as XML.
void writeEntryElement(const ConfigEntry& entry, FILE* file, bool commented, bool empty);

} // namespace orv
