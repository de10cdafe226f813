#include "common/config/ConfigDoubleValue.h"

#include <Poco/Exception.h>
#include <Poco/NumberParser.h>

#include <cmath>
#include <cstdio>
#include <limits>

namespace orv {

namespace {

constexpr double kNoBound = CONFIG_NO_BOUND;

int truncatedBound(double bound)
{
    if (std::isnan(bound))
        return 0;
    if (bound >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (bound <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(bound);
}

bool parseNumber(const std::string& text, double& value)
{
    try {
        value = Poco::NumberParser::parseFloat(text, '.', ',');
        return true;
    } catch (const Poco::Exception&) {
        return false;
    }
}

} // namespace

ConfigDoubleValue::ConfigDoubleValue(const std::string& key, double defaultValue, double minimum,
                                     double maximum, int flags, uint64_t logMask)
    : ConfigValue<double>(key, defaultValue, flags, logMask),
      minimum_(minimum),
      maximum_(maximum),
      default_(defaultValue)
{
}

std::string ConfigDoubleValue::sixDecimals(double value)
{
    const int length = std::snprintf(nullptr, 0, "%f", value);
    if (length <= 0)
        return std::string();
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(&text[0], text.size(), "%f", value);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::string ConfigDoubleValue::toString() const { return effectiveToString(); }
std::string ConfigDoubleValue::storedToString() const { return sixDecimals(stored_.get()); }
int ConfigDoubleValue::getType() const { return CONFIG_TYPE_DOUBLE; }
bool ConfigDoubleValue::hasRange() const
{
    return !(minimum_ == kNoBound && maximum_ == kNoBound);
}
int ConfigDoubleValue::getMin() const { return truncatedBound(minimum_); }
int ConfigDoubleValue::getMax() const { return truncatedBound(maximum_); }

std::string ConfigDoubleValue::effectiveToString() const
{
    const double value = current_.get();
    return value == 0.0 ? std::string("0") : sixDecimals(value);
}

bool ConfigDoubleValue::validate(const double& candidate)
{
    if (!std::isfinite(candidate)) {
        warnEntry(getLeafName() + " value '" + sixDecimals(candidate) +
                  "' is not a finite number.");
        return false;
    }
    if (minimum_ != kNoBound && candidate < minimum_) {
        warnEntry(getLeafName() + " value '" + sixDecimals(candidate) + "' is set too low.");
        return false;
    }
    if (maximum_ != kNoBound && candidate > maximum_) {
        warnEntry(getLeafName() + " value '" + sixDecimals(candidate) + "' is set too high.");
        return false;
    }
    if (candidate != current_.get() && (getFlags() & CONFIG_FLAG_QUIET) == 0 && !isSetAtRunTime())
        logChangeDebug(std::string(kindWord()) + " value '" + getKey() + "' => '" +
                       sixDecimals(candidate) + "'");
    setEqualsDefault(candidate == stored_.get());
    return true;
}

bool ConfigDoubleValue::setValue(const double& value)
{
    if (!validate(value))
        return false;
    setConfiguredState(true);
    setSetAtRunTime(true);
    current_.set(value);
    return true;
}

bool ConfigDoubleValue::setFromString(const std::string& text)
{
    double value = 0.0;
    if (!parseNumber(text, value)) {
        warnEntry("Illegal number syntax in value '" + text + "' for config setting " + getKey() +
                  ".  Keeping value '" + sixDecimals(current_.get()) + "'");
        return false;
    }
    if (!validate(value)) {
        warnIllegalValue(text, true, sixDecimals(current_.get()));
        rejected_.store(true);
        return false;
    }
    current_.set(value);
    setConfiguredState(true);
    setSetAtRunTime(true);
    return true;
}

bool ConfigDoubleValue::parseLoadedText(const std::string& text, double& value,
                                        const LoadContext&)
{
    return parseNumber(text, value);
}

std::string ConfigDoubleValue::loadDefaultText() const
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", stored_.get());
    return text;
}

ConfigEntry* ConfigDoubleValue::newGuestShadow() const
{
    return new ConfigDoubleValue(guestAlternativeKey(getKey()), default_, minimum_, maximum_,
                                 getFlags() | CONFIG_FLAG_GUEST_SHADOW, getLogMask());
}

bool ConfigDoubleValue::loadGuestAlternative(bool loadNow)
{
    std::string guestKey;
    if (!guestAlternativeKeyForLoad(guestKey))
        return false;
    if (!loadNow)
        return isKeyFound();

    const std::string key = readKey(guestKey);
    double value = default_;
    std::string text;
    bool isNumber = readConfiguredText(key, "", text);
    if (isNumber && text != "default" && layersHave(key))
        isNumber = parseNumber(text, value);
    if (isNumber && validate(value)) {
        current_.set(value);
        setConfiguredState(true);
    } else {
        current_.set(default_);
        warnIllegalValue(shownValue(isNumber ? sixDecimals(value) : text), false,
                         sixDecimals(default_), " (alt.)");
        rejected_.store(true);
    }
    setLoaded(true);
    return true;
}

} // namespace orv
