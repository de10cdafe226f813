#include "common/config/ConfigEntry.h"

#include "common/config/ClientConfig.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"

#include <Poco/Exception.h>
#include <Poco/Util/AbstractConfiguration.h>

#include <memory>

namespace orv {

namespace {

const std::string kGuestPrefix = "Server.MultiSession.Guest";
const std::string kServerPrefix = "Server.";

std::atomic<bool>& guestSwitch()
{
    static std::atomic<bool> enabled{false};
    return enabled;
}

// Guest shadows live until the process ends; the registry keeps plain pointers to them.
std::vector<ConfigEntry*>& guestShadows()
{
    static auto* shadows = new std::vector<ConfigEntry*>();
    return *shadows;
}

bool beginsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Length of the well-formed UTF-8 sequence of a character that XML 1.0 allows at
// text[i], or 0 when there is none (a control character, a byte that starts no
// valid sequence, an overlong form, a surrogate, U+FFFE or U+FFFF).
std::size_t xmlCharLength(const std::string& text, std::size_t i)
{
    const auto byte = [&text](std::size_t at) {
        return at < text.size() ? static_cast<unsigned char>(text[at]) : 0u;
    };
    const auto isTail = [](unsigned b) { return b >= 0x80 && b <= 0xBF; };
    const unsigned b0 = byte(i);
    if (b0 < 0x80)
        return b0 >= 0x20 || b0 == '\t' || b0 == '\n' || b0 == '\r' ? 1 : 0;
    if (b0 >= 0xC2 && b0 <= 0xDF)
        return isTail(byte(i + 1)) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        const unsigned b1 = byte(i + 1);
        const unsigned low = b0 == 0xE0 ? 0xA0 : 0x80;
        const unsigned high = b0 == 0xED ? 0x9F : 0xBF; // 0xED 0xA0.. are surrogates
        if (b1 < low || b1 > high || !isTail(byte(i + 2)))
            return 0;
        if (b0 == 0xEF && b1 == 0xBF && byte(i + 2) >= 0xBE)
            return 0; // U+FFFE, U+FFFF
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        const unsigned b1 = byte(i + 1);
        const unsigned low = b0 == 0xF0 ? 0x90 : 0x80;
        const unsigned high = b0 == 0xF4 ? 0x8F : 0xBF;
        if (b1 < low || b1 > high || !isTail(byte(i + 2)) || !isTail(byte(i + 3)))
            return 0;
        return 4;
    }
    return 0;
}

// The text as XML character data that parses again: "&", "<" and ">" as entities, a
// carriage return as a character reference (a parser would turn a raw one into a line
// feed), and every byte that XML cannot carry (control characters, broken UTF-8) as
// U+FFFD, so that one odd value cannot make the whole file unreadable.
std::string escapeXmlText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        switch (c) {
        case '&': out += "&amp;"; ++i; continue;
        case '<': out += "&lt;"; ++i; continue;
        case '>': out += "&gt;"; ++i; continue;
        case '\r': out += "&#13;"; ++i; continue;
        default: break;
        }
        const std::size_t length = xmlCharLength(text, i);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        out.append(text, i, length);
        i += length;
    }
    return out;
}

// The layered configuration of the client configuration object; null before it exists.
Poco::Util::AbstractConfiguration* clientConfigLayers()
{
    ClientConfig* config = ClientConfig::instance();
    return config != nullptr ? &config->layered() : nullptr;
}

} // namespace

Poco::Util::AbstractConfiguration* ConfigEntry::configLayers() { return clientConfigLayers(); }

bool ConfigEntry::readConfiguredText(const std::string& key, const std::string& fallback,
                                     std::string& text)
{
    Poco::Util::AbstractConfiguration* layers = configLayers();
    text = fallback;
    if (layers == nullptr)
        return true;
    try {
        text = layers->getString(key, fallback);
        return true;
    } catch (const Poco::Exception&) {
        text = layers->getRawString(key, fallback);
        return false;
    }
}

std::recursive_mutex& configEntryMutex()
{
    // Never destroyed: static entries may still be read while other statics go away.
    static auto* mutex = new std::recursive_mutex();
    return *mutex;
}

ConfigEntry::ConfigEntry(const std::string& key, int flags, uint64_t logMask)
    : logMask_(logMask), key_(key), flags_(flags)
{
    std::string::size_type start = 0;
    for (;;) {
        std::string::size_type dot = key.find('.', start);
        if (dot == std::string::npos) {
            keyParts_.push_back(key.substr(start));
            break;
        }
        keyParts_.push_back(key.substr(start, dot - start));
        start = dot + 1;
    }
    keyPartCount_ = static_cast<int>(keyParts_.size());
    for (int i = 0; i + 1 < keyPartCount_; ++i) {
        if (i > 0)
            parentPath_ += '.';
        parentPath_ += keyParts_[i];
    }
}

ConfigEntry::ConfigEntry(const ConfigEntry& other)
    : keyParts_(other.keyParts_),
      keyPartCount_(other.keyPartCount_),
      logMask_(other.logMask_),
      key_(other.key_),
      parentPath_(other.parentPath_),
      configured_(other.configured_.load()),
      loaded_(other.loaded_.load()),
      keyFound_(other.keyFound_.load()),
      equalsDefault_(other.equalsDefault_.load()),
      registered_(other.registered_.load()),
      flags_(other.flags_),
      changeCallback_(other.changeCallback_.load()),
      callbackMode_(other.callbackMode_.load()),
      keepStored_(other.keepStored_.load()),
      setAtRunTime_(other.setAtRunTime_.load()),
      firstUseDone_(other.firstUseDone_.load()),
      valueReady_(other.valueReady_.load())
{
}

ConfigEntry::~ConfigEntry() = default;

int ConfigEntry::getType() const { return CONFIG_TYPE_TEXT; }
bool ConfigEntry::hasRange() const { return false; }
int ConfigEntry::getMin() const { return CONFIG_NO_BOUND; }
int ConfigEntry::getMax() const { return CONFIG_NO_BOUND; }
bool ConfigEntry::hasAllowedValues() const { return false; }
const std::list<std::string>* ConfigEntry::getAllowedValues() const { return nullptr; }
std::string ConfigEntry::toFileString() const { return toString(); }
std::string ConfigEntry::getValueString() const { return effectiveToString(); }
bool ConfigEntry::isValueHidden() const { return false; }

void ConfigEntry::storeToConfiguration()
{
    setConfiguredState(true);
    Poco::Util::AbstractConfiguration* layers = clientConfigLayers();
    if (layers == nullptr)
        return;
    try {
        layers->setString(key_, effectiveToString());
    } catch (const Poco::Exception& e) {
        warnEntry("Cannot store config setting " + key_ + ": " + e.displayText());
    }
}

void ConfigEntry::firstUse(ConfigChangeCallback callback)
{
    if (isFirstUseDone())
        return;
    firstUseImpl(callback, callback != nullptr ? 0 : 1);
}

void ConfigEntry::firstUseAsShadow()
{
    if (isFirstUseDone())
        return;
    firstUseImpl(nullptr, 0);
}

void ConfigEntry::firstUseImpl(ConfigChangeCallback callback, int mode)
{
    std::lock_guard<std::recursive_mutex> lock(configEntryMutex());
    if (isFirstUseDone() || registered_.load())
        return; // done already, or this thread is inside this entry's own first use
    registered_.store(true);
    try {
        if (!isLoaded())
            loadForFirstUse();
        if (isLoaded())
            markValueReady();
        registerConfigEntry(this);
    } catch (...) {
        // Leave the entry as it was so that the next reader tries again.
        registered_.store(false);
        throw;
    }
    changeCallback_.store(callback);
    callbackMode_.store(mode);
    firstUseDone_.store(true, std::memory_order_release);
}

void ConfigEntry::storeIfMissing(Poco::Util::AbstractConfiguration& configuration) const
{
    if (!configuration.has(key_))
        configuration.setString(key_, getValueString());
}

bool ConfigEntry::isAtDefault() const
{
    if ((flags_ & CONFIG_FLAG_NO_COMMENT) != 0)
        return false;
    return isEqualsDefault() || isKeepStored();
}

bool ConfigEntry::isConfigured() const
{
    return hasConfiguredState() && configHasKey(key_);
}

bool ConfigEntry::isRegisteredAndInFile() const
{
    if (!isRegistered())
        return false;
    return isKeyInConfigFile(key_);
}

std::string ConfigEntry::getLeafName() const
{
    return keyParts_.empty() ? std::string() : keyParts_.back();
}

void ConfigEntry::warnIllegalValue(const std::string& value, bool keeping,
                                   const std::string& kept, const char* suffix) const
{
    warnEntry("Illegal value '" + value + "' for config setting " + key_ +
              (keeping ? ".  Keeping value '" : ".  Using default value '") + kept + "'" + suffix);
}

void ConfigEntry::warnEntry(const std::string& text) const
{
    ORV_LOG_WARNING_C(logMask_, text);
}

// Change lines: information lines behind the CONF lead when CONF is selected; otherwise
// debug (trace) lines, written only once a logger exists, so that entries set during
// early start-up do not print them on standard output.
void ConfigEntry::logChangeDebug(const std::string& text)
{
    ORV_LOG_DEBUG_C_LOGGED(LOG_CONF, text);
}

void ConfigEntry::logChangeTrace(const std::string& text)
{
    ORV_LOG_TRACE_C_LOGGED(LOG_CONF, text);
}

bool ConfigEntry::takesGuestShadow() const
{
    return (flags_ & CONFIG_FLAG_GUEST_OVERRIDE) != 0 && !isGuestAlternativeKey(key_) &&
           !guestAlternativeKey(key_).empty();
}

void ConfigEntry::installGuestShadow(ConfigEntry* shadow)
{
    std::unique_ptr<ConfigEntry> owned(shadow);
    {
        std::lock_guard<std::recursive_mutex> lock(configEntryMutex());
        if (guestShadow_.load() != nullptr)
            return; // an earlier load made the shadow; this one is not needed
        guestShadows().push_back(owned.get());
        guestShadow_.store(owned.release());
    }
    if (Poco::Util::AbstractConfiguration* layers = clientConfigLayers())
        shadow->storeIfMissing(*layers);
    shadow->firstUseAsShadow();
}

std::string ConfigEntry::effectiveKey(bool tryAttribute, bool& found) const
{
    found = false;
    if (configHasKey(key_)) {
        found = true;
        return key_;
    }
    if (tryAttribute) {
        const std::string attribute = parentPath_ + "[@" + getLeafName() + "]";
        if (layersHave(attribute)) {
            found = true;
            return attribute;
        }
    }
    return resolveDeprecatedKey(key_, found, true);
}

std::string ConfigEntry::readKey(const std::string& effective)
{
    const std::string withOs = effective + getOsKeySuffix();
    if (layersHave(withOs))
        return withOs;
    return effective + "[@OS=]";
}

bool ConfigEntry::guestAlternativeKeyForLoad(std::string& guestKey)
{
    guestKey = guestAlternativeKey(key_);
    if (guestKey.empty())
        return false;
    bool found = false;
    if (configHasKey(guestKey)) {
        found = true;
    } else {
        const std::string attribute =
            guestAlternativeKey(parentPath_) + "[@" + getLeafName() + "]";
        if (layersHave(attribute)) {
            guestKey = attribute;
            found = true;
        } else {
            guestKey = resolveDeprecatedKey(guestKey, found, true);
        }
    }
    setKeyFound(found);
    return true;
}

bool ConfigEntry::layersHave(const std::string& key)
{
    Poco::Util::AbstractConfiguration* layers = clientConfigLayers();
    return layers != nullptr && layers->has(key);
}

bool isGuestAlternativeKey(const std::string& key)
{
    return beginsWith(key, kGuestPrefix);
}

std::string guestAlternativeKey(const std::string& key)
{
    if (beginsWith(key, kServerPrefix))
        return kGuestPrefix + key;
    return std::string();
}

bool isGuestAlternativeEnabled() { return guestSwitch().load(); }

void setGuestAlternativeEnabled(bool enabled) { guestSwitch().store(enabled); }

bool writeToConfigEnabled(const ConfigEntry& entry, int writeMode, bool userFile)
{
    const int flags = entry.getFlags();
    if ((flags & CONFIG_FLAG_NEVER_WRITE) != 0)
        return false;
    if (userFile && (flags & CONFIG_FLAG_USER_FILE) == 0)
        return false;
    if ((flags & CONFIG_FLAG_WRITE_ALL_ONLY) != 0)
        return (writeMode & CONFIG_WRITE_ALL) != 0 && entry.isChanged();
    if ((flags & CONFIG_FLAG_ALWAYS_WRITE) != 0)
        return true;
    if ((writeMode & CONFIG_WRITE_ALL) != 0)
        return true;
    if ((writeMode & CONFIG_WRITE_CHANGED) != 0)
        return entry.isChanged();
    ORV_LOG_CRITICAL_C(entry.getLogMask(), "Unknown writeToConfigEnabled type/flag value " +
                                               std::to_string(writeMode) + "/" +
                                               std::to_string(flags));
    return false;
}

namespace {

std::string entryElementText(const ConfigEntry& entry, bool commented, bool empty)
{
    std::string name = entry.getLeafName();
    const std::string::size_type bracket = name.find('[');
    if (bracket != std::string::npos)
        name.erase(bracket);

    if (entry.isValueHidden()) {
        // A secret never goes into the file; the commented empty element still names it.
        commented = true;
        empty = true;
    }

    std::string value;
    if (!empty)
        value = escapeXmlText(entry.isKeepStored() ? entry.storedToString() : entry.toString());

    const std::string emptyElement = "<" + name + "></" + name + ">";
    if (!commented)
        return (empty ? emptyElement : "<" + name + ">" + value + "</" + name + ">") + "\n";

    // A comment must not hold "--": fall back to the empty form, then to an empty comment.
    std::string inner = empty ? emptyElement : "<" + name + ">" + value + "</" + name + ">";
    if (inner.find("--") != std::string::npos)
        inner = emptyElement;
    if (inner.find("--") != std::string::npos)
        return "<!-- -->\n";
    return "<!-- " + inner + " -->\n";
}

} // namespace

void writeEntryElement(const ConfigEntry& entry, FILE* file, bool commented, bool empty)
{
    const std::string text = entryElementText(entry, commented, empty);
    std::fputs(text.c_str(), file);
}

} // namespace orv
