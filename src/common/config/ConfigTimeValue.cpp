#include "common/config/ConfigTimeValue.h"

#include <Poco/Exception.h>
#include <Poco/NumberParser.h>

#include <cmath>
#include <limits>

namespace orv {

ConfigTimeValue::ConfigTimeValue(const std::string& key, int defaultMilliseconds, int minimum,
                                 int maximum, int flags, uint64_t logMask)
    : ConfigValue<int>(key, defaultMilliseconds, flags, logMask),
      minimum_(minimum),
      maximum_(maximum),
      default_(defaultMilliseconds)
{
}

std::string ConfigTimeValue::toString() const { return effectiveToString(); }
std::string ConfigTimeValue::storedToString() const { return std::to_string(default_); }
int ConfigTimeValue::getType() const { return CONFIG_TYPE_INT; }
bool ConfigTimeValue::hasRange() const
{
    return minimum_ != CONFIG_NO_BOUND || maximum_ != CONFIG_NO_BOUND;
}
int ConfigTimeValue::getMin() const { return minimum_; }
int ConfigTimeValue::getMax() const { return maximum_; }
std::string ConfigTimeValue::effectiveToString() const { return std::to_string(current_.get()); }

bool ConfigTimeValue::parseTimeText(const std::string& text, int& milliseconds)
{
    try {
        if (text.find('.') != std::string::npos) {
            // The product is truncated, not rounded: 1.001 s is 1000 ms.
            const double product = Poco::NumberParser::parseFloat(text, '.', ',') * 1000.0;
            if (!std::isfinite(product) ||
                product <= static_cast<double>(std::numeric_limits<int>::min()) - 1.0 ||
                product >= static_cast<double>(std::numeric_limits<int>::max()) + 1.0)
                return false;
            milliseconds = static_cast<int>(product);
            return true;
        }
        milliseconds = Poco::NumberParser::parse(text, ',');
        return true;
    } catch (const Poco::Exception&) {
        return false;
    }
}

bool ConfigTimeValue::validate(const int& candidate)
{
    if (minimum_ != CONFIG_NO_BOUND && candidate < minimum_) {
        warnEntry(getLeafName() + " value '" + std::to_string(candidate) + "' is set too low.");
        return false;
    }
    if (maximum_ != CONFIG_NO_BOUND && candidate > maximum_) {
        warnEntry(getLeafName() + " value '" + std::to_string(candidate) + "' is set too high.");
        return false;
    }
    if (candidate != current_.get() && (getFlags() & CONFIG_FLAG_QUIET) == 0)
        logChangeDebug(std::string(kindWord()) + " value '" + getKey() + "' => '" +
                       std::to_string(candidate) + "'");
    setEqualsDefault(candidate == default_);
    return true;
}

bool ConfigTimeValue::setValue(const int& value)
{
    if (!validate(value))
        return false;
    current_.set(value);
    setConfiguredState(true);
    setSetAtRunTime(true);
    return true;
}

bool ConfigTimeValue::setFromString(const std::string& text)
{
    int milliseconds = 0;
    if (!parseTimeText(text, milliseconds)) {
        reportRefusedLoad(text, nullptr, LoadContext());
        return false;
    }
    if (!validate(milliseconds)) {
        reportRefusedLoad(text, &milliseconds, LoadContext());
        return false;
    }
    current_.set(milliseconds);
    setConfiguredState(true);
    setSetAtRunTime(true);
    return true;
}

bool ConfigTimeValue::parseLoadedText(const std::string& text, int& value, const LoadContext&)
{
    return parseTimeText(text, value);
}

bool ConfigTimeValue::applyLoadedValue(const int& value, const LoadContext& context)
{
    if (context.setAtRunTime)
        return true;
    if (!validate(value))
        return false;
    current_.set(value);
    setConfiguredState(true);
    return true;
}

void ConfigTimeValue::applyLoadFallback(const LoadContext&) {}

void ConfigTimeValue::reportRefusedLoad(const std::string& text, const int* value,
                                        const LoadContext&)
{
    if (value == nullptr) {
        warnEntry("Illegal number syntax in value '" + text + "' for config setting " + getKey() +
                  ".  Keeping value '" + effectiveToString() + "'");
        return;
    }
    warnIllegalValue(text, true, effectiveToString());
    rejected_.store(true);
}

} // namespace orv
