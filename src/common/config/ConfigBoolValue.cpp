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

namespace {

// The configuration's own boolean reader, as its getBool uses it.
struct ConfigBoolText : Poco::Util::AbstractConfiguration {
    using Poco::Util::AbstractConfiguration::parseBool;
};

} // namespace

bool ConfigBoolValue::parseConfiguredBool(const std::string& text, bool fallback, bool& value)
{
    if (text == "default") {
        value = fallback;
        return true;
    }
    try {
        value = ConfigBoolText::parseBool(text);
        return true;
    } catch (const Poco::Exception&) {
        return false;
    }
}

bool ConfigBoolValue::parseLoadedText(const std::string& text, bool& value, const LoadContext&)
{
    return parseConfiguredBool(text, stored_.get(), value);
}

bool ConfigBoolValue::applyLoadedValue(const bool& value, const LoadContext& context)
{
    if (context.guestLoaded)
        return true;
    validate(value);
    if (!context.setAtRunTime)
        current_.set(value);
    return true;
}

void ConfigBoolValue::applyLoadFallback(const LoadContext& context)
{
    applyLoadedValue(stored_.get(), context);
}

ConfigEntry* ConfigBoolValue::newGuestShadow() const
{
    return new ConfigBoolValue(guestAlternativeKey(getKey()), guestDefault_,
                               getFlags() | CONFIG_FLAG_GUEST_SHADOW, getLogMask());
}

bool ConfigBoolValue::loadGuestAlternative(bool loadNow)
{
    std::string guestKey;
    if (!guestAlternativeKeyForLoad(guestKey))
        return false;
    if (!loadNow)
        return isKeyFound();

    const std::string key = readKey(guestKey);
    bool value = guestDefault_;
    std::string text;
    const bool readable = readConfiguredText(key, "", text);
    if (!readable || (layersHave(key) && !parseConfiguredBool(text, guestDefault_, value))) {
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
