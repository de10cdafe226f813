#include "common/config/ConfigStringValue.h"

#include <Poco/Util/AbstractConfiguration.h>

#include <algorithm>

namespace orv {

ConfigStringValue::ConfigStringValue(const std::string& key, const std::string& defaultText,
                                     const std::list<std::string>& allowedValues, int flags,
                                     uint64_t logMask)
    : ConfigValue<std::string>(key, defaultText, flags, logMask),
      allowed_(allowedValues),
      guestDefault_(std::string())
{
}

ConfigStringValue::ConfigStringValue(const ConfigStringValue& other)
    : ConfigValue<std::string>(other), allowed_(other.allowed_), guestDefault_(other.guestDefault_)
{
}

ConfigStringValue::ConfigStringValue(ConfigStringValue&& other)
    : ConfigValue<std::string>(other),
      allowed_(std::move(other.allowed_)),
      guestDefault_(other.guestDefault_.get())
{
    other.allowed_.clear();
    other.guestDefault_.set(std::string());
}

ConfigStringValue::~ConfigStringValue() = default;

std::string ConfigStringValue::toString() const { return effectiveToString(); }
std::string ConfigStringValue::storedToString() const { return stored_.get(); }
bool ConfigStringValue::hasAllowedValues() const { return !allowed_.empty(); }
const std::list<std::string>* ConfigStringValue::getAllowedValues() const { return &allowed_; }
std::string ConfigStringValue::effectiveToString() const { return current_.get(); }

void ConfigStringValue::logChange(const std::string& text, bool traceLevel) const
{
    const std::string line = std::string(kindWord()) + " value '" + getKey() +
                             (isShowValue() ? "' => '" + text + "'" : std::string("' => set"));
    if (traceLevel)
        logChangeTrace(line);
    else
        logChangeDebug(line);
}

bool ConfigStringValue::validate(const std::string& candidate)
{
    if (!allowed_.empty() && std::find(allowed_.begin(), allowed_.end(), candidate) == allowed_.end())
        return false;
    if (!isInUpdate() && !current_.equals(candidate))
        logChange(candidate, current_.empty() || (getFlags() & CONFIG_FLAG_QUIET) != 0);
    setEqualsDefault(stored_.equals(candidate));
    return true;
}

bool ConfigStringValue::setFromString(const std::string& text)
{
    const std::string candidate = text;
    if (validate(candidate)) {
        current_.set(candidate);
        setConfiguredState(true);
        setSetAtRunTime(true);
        return true;
    }
    warnIllegalValue(shownValue(text), true, shownValue(current_.get()));
    rejected_.store(true);
    return false;
}

bool ConfigStringValue::setValue(const std::string& value)
{
    const std::string copy = value;
    return setFromString(copy);
}

bool ConfigStringValue::setFromStringGuarded(const std::string& text)
{
    const std::string copy = text;
    inUpdate_.store(true);
    const bool result = setFromString(copy);
    inUpdate_.store(false);
    return result;
}

bool ConfigStringValue::parseLoadedText(const std::string& text, std::string& value,
                                        const LoadContext&)
{
    value = text;
    return true;
}

ConfigEntry* ConfigStringValue::newGuestShadow() const
{
    auto* shadow = new ConfigStringValue(guestAlternativeKey(getKey()), guestDefault_.get(),
                                         allowed_, getFlags() | CONFIG_FLAG_GUEST_SHADOW,
                                         getLogMask());
    // The shadow of a secret is a secret too.
    shadow->showValue_.store(isShowValue());
    return shadow;
}

bool ConfigStringValue::loadGuestAlternative(bool loadNow)
{
    std::string guestKey;
    if (!guestAlternativeKeyForLoad(guestKey))
        return false;
    if (!loadNow)
        return isKeyFound();

    std::string text;
    if (!readConfiguredText(readKey(guestKey), "", text)) {
        // References that do not expand (a value that refers to itself).
        rejected_.store(true);
        warnIllegalValue(shownValue(text), false, shownValue(guestDefault_.get()), " (alt.)");
        text = guestDefault_.get();
    }
    if (text == "default" || !isKeyFound())
        text = guestDefault_.get();
    current_.set(validate(text) ? text : guestDefault_.get());
    setLoaded(true);
    return true;
}

ConfigPasswordValue::ConfigPasswordValue(const std::string& key, const std::string& defaultText,
                                         int flags, uint64_t logMask)
    : ConfigStringValue(key, defaultText, std::list<std::string>(), flags, logMask)
{
    showValue_.store(false);
}

bool ConfigPasswordValue::setFromString(const std::string& text)
{
    showValue_.store(false);
    return ConfigStringValue::setFromString(text);
}

std::string ConfigPasswordValue::load()
{
    showValue_.store(false);
    return ConfigStringValue::load();
}

} // namespace orv
