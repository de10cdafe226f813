#include "common/config/ConfigBoolValue.h"

#include "common/system/OrvStringUtils.h"

#include <Poco/Exception.h>
#include <Poco/NumberParser.h>
#include <Poco/Util/AbstractConfiguration.h>

namespace orv {

ConfigBoolValue::ConfigBoolValue(const std::string& key, bool defaultValue, int flags,
                                 uint64_t logMask)
    : ConfigValue<bool>(key, defaultValue, flags, logMask), guestDefault_(defaultValue)
{
}

std::string ConfigBoolValue::toString() const { return effectiveToString(); }
std::string ConfigBoolValue::storedToString() const { return boolToString(stored_.get()); }
int ConfigBoolValue::getType() const { return CONFIG_TYPE_BOOL; }
std::string ConfigBoolValue::effectiveToString() const { return boolToString(current_.get()); }

bool ConfigBoolValue::getValue()
{
    if (!isValueReady())
        loadOnce();
    if (forcedFalse_.load())
        return false;
    return current_.get();
}

bool ConfigBoolValue::validate(const bool& candidate)
{
    const bool stored = stored_.get();
    setEqualsDefault(candidate == stored);
    if (candidate == current_.get() || (getFlags() & CONFIG_FLAG_QUIET) != 0 || isSetAtRunTime())
        return true;
    logChangeDebug(std::string(kindWord()) + " value '" + getKey() + "' => '" +
                   boolToString(candidate) + (candidate == stored ? "' (default)" : "'"));
    return true;
}

bool ConfigBoolValue::setValue(const bool& value)
{
    if (validate(value))
        current_.set(value);
    setConfiguredState(true);
    setSetAtRunTime(true);
    return true;
}

bool ConfigBoolValue::setFromString(const std::string& text)
{
    try {
        const bool value = Poco::NumberParser::parseBool(text);
        return setValue(value);
    } catch (...) {
        return false;
    }
}

bool ConfigBoolValue::readBool(const std::string& key, bool fallback, bool& value,
                               std::string& text) const
{
    value = fallback;
    Poco::Util::AbstractConfiguration* layers = configLayers();
    if (layers == nullptr)
        return true;
    try {
        text = layers->getString(key, "");
        if (text == "default")
            return true;
        value = layers->getBool(key, fallback);
        return true;
    } catch (const Poco::Exception&) {
        // No boolean, or references that do not expand (a circular one): the caller
        // reports the text as it stands in the configuration.
        if (text.empty())
            text = layers->getRawString(key, "");
        return false;
    }
}

bool ConfigBoolValue::load()
{
    LoadLock lock(configEntryMutex());
    if (configLayers() == nullptr)
        return current_.get(); // nothing to read yet: the first read after start-up loads
    bool guestLoaded = false;
    if (takesGuestShadow()) {
        if (isGuestAlternativeEnabled())
            guestLoaded = loadGuestAlternative(true);
        else if (!hasGuestShadow())
            installGuestShadow(new ConfigBoolValue(guestAlternativeKey(getKey()), guestDefault_,
                                                   getFlags() | CONFIG_FLAG_GUEST_SHADOW,
                                                   getLogMask()));
    }
    bool found = false;
    const std::string effective = effectiveKey(true, found);
    setKeyFound(found);

    bool value = stored_.get();
    std::string text;
    if (!readBool(readKey(effective), stored_.get(), value, text)) {
        // Not a boolean: report it and go on with the stored value (or keep a run-time value).
        const bool keeping = isSetAtRunTime() || guestLoaded;
        warnIllegalValue(text, keeping, keeping ? effectiveToString() : storedToString());
        rejected_.store(true);
        value = stored_.get();
    }
    if (!guestLoaded) {
        validate(value);
        if (!isSetAtRunTime())
            current_.set(value);
    }
    setLoaded(true);
    markValueReady();
    return current_.get();
}

bool ConfigBoolValue::loadGuestAlternative(bool loadNow)
{
    std::string guestKey;
    if (!guestAlternativeKeyForLoad(guestKey))
        return false;
    if (!loadNow)
        return isKeyFound();

    bool value = guestDefault_;
    std::string text;
    if (!readBool(readKey(guestKey), guestDefault_, value, text)) {
        warnIllegalValue(text, false, boolToString(guestDefault_), " (alt.)");
        rejected_.store(true);
        value = guestDefault_;
    }
    if (validate(value))
        current_.set(value);
    setLoaded(true);
    return true;
}

} // namespace orv
