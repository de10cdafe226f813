#include "common/config/ConfigIntValue.h"

#include "common/system/OrvStringUtils.h"

#include <Poco/Exception.h>
#include <Poco/NumberParser.h>
#include <Poco/Util/AbstractConfiguration.h>

namespace orv {

ConfigIntValue::ConfigIntValue(const std::string& key, int defaultValue, int minimum, int maximum,
                               int flags, uint64_t logMask)
    : ConfigValue<int>(key, defaultValue, flags, logMask),
      minimum_(minimum),
      maximum_(maximum),
      guestDefault_(defaultValue)
{
}

ConfigIntValue::ConfigIntValue(const std::string& key, const std::string& defaultText, int minimum,
                               int maximum, int flags, uint64_t logMask)
    : ConfigIntValue(key, static_cast<int>(parseSizeValue(defaultText.c_str())), minimum, maximum,
                     flags, logMask)
{
}

std::string ConfigIntValue::toString() const { return effectiveToString(); }
std::string ConfigIntValue::storedToString() const { return std::to_string(stored_.get()); }
int ConfigIntValue::getType() const { return CONFIG_TYPE_INT; }
bool ConfigIntValue::hasRange() const
{
    return minimum_ != CONFIG_NO_BOUND || maximum_ != CONFIG_NO_BOUND;
}
int ConfigIntValue::getMin() const { return minimum_; }
int ConfigIntValue::getMax() const { return maximum_; }
std::string ConfigIntValue::effectiveToString() const { return std::to_string(current_.get()); }

bool ConfigIntValue::validate(const int& candidate)
{
    if (minimum_ != CONFIG_NO_BOUND && candidate < minimum_) {
        warnEntry(getLeafName() + " value '" + std::to_string(candidate) + "' is set too low.");
        return false;
    }
    if (maximum_ != CONFIG_NO_BOUND && candidate > maximum_) {
        warnEntry(getLeafName() + " value '" + std::to_string(candidate) + "' is set too high.");
        return false;
    }
    if (candidate != current_.get() && (getFlags() & CONFIG_FLAG_QUIET) == 0 && !isSetAtRunTime())
        logChangeDebug(std::string(kindWord()) + " value '" + getKey() + "' => '" +
                       std::to_string(candidate) + "'");
    setEqualsDefault(candidate == stored_.get());
    return true;
}

bool ConfigIntValue::setValue(const int& value)
{
    if (!validate(value))
        return false;
    current_.set(value);
    setConfiguredState(true);
    setSetAtRunTime(true);
    return true;
}

bool ConfigIntValue::setFromString(const std::string& text)
{
    int value = 0;
    bool accepted = false;
    try {
        value = Poco::NumberParser::parse(text, ',');
        accepted = validate(value);
    } catch (...) {
        warnEntry("Illegal number syntax in value '" + text + "' for config setting " + getKey() +
                  ".  Keeping value '" + std::to_string(current_.get()) + "'");
        rejected_.store(true);
        return false;
    }
    if (!accepted) {
        warnIllegalValue(text, true, std::to_string(current_.get()));
        rejected_.store(true);
        return false;
    }
    current_.set(value);
    setConfiguredState(true);
    setSetAtRunTime(true);
    return true;
}

namespace {

// The configuration's own number reader, as its getInt uses it.
struct ConfigNumberText : Poco::Util::AbstractConfiguration {
    using Poco::Util::AbstractConfiguration::parseInt;
};

bool parseConfiguredInt(const std::string& text, int& value)
{
    try {
        value = ConfigNumberText::parseInt(text);
        return true;
    } catch (const Poco::Exception&) {
        return false;
    }
}

} // namespace

bool ConfigIntValue::parseLoadedText(const std::string& text, int& value, const LoadContext&)
{
    return parseConfiguredInt(text, value);
}

ConfigEntry* ConfigIntValue::newGuestShadow() const
{
    return new ConfigIntValue(guestAlternativeKey(getKey()), guestDefault_, minimum_, maximum_,
                              getFlags() | CONFIG_FLAG_GUEST_SHADOW, getLogMask());
}

bool ConfigIntValue::loadGuestAlternative(bool loadNow)
{
    std::string guestKey;
    if (!guestAlternativeKeyForLoad(guestKey))
        return false;
    if (!loadNow)
        return isKeyFound();

    const std::string key = readKey(guestKey);
    int value = guestDefault_;
    std::string text;
    bool isNumber = true;
    if (!readConfiguredText(key, "", text))
        isNumber = false; // references that do not expand: reported as written
    else if (text != "default" && layersHave(key))
        isNumber = parseConfiguredInt(text, value);
    if (isNumber && validate(value)) {
        current_.set(value);
        setConfiguredState(true);
    } else {
        current_.set(guestDefault_);
        warnIllegalValue(isNumber ? std::to_string(value) : text, false,
                         std::to_string(guestDefault_), " (alt.)");
        rejected_.store(true);
    }
    setLoaded(true);
    return true;
}

} // namespace orv
