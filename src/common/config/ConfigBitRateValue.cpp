#include "common/config/ConfigBitRateValue.h"

#include "common/system/OrvStringUtils.h"

#include <algorithm>
#include <stdexcept>

namespace orv {

namespace {

// A capital K means kilo as the lower-case letter does.
std::string withLowerKilo(std::string text)
{
    std::replace(text.begin(), text.end(), 'K', 'k');
    return text;
}

} // namespace

long long ConfigBitRateValue::parseDefault(const std::string& text)
{
    return parseSizeValue(withLowerKilo(text).c_str());
}

ConfigBitRateValue::ConfigBitRateValue(const std::string& key, const std::string& defaultText,
                                       int flags, uint64_t logMask)
    : ConfigValue<long long>(key, parseDefault(defaultText), flags, logMask)
{
}

bool ConfigBitRateValue::parseBitRate(const std::string& text, long long& value)
{
    try {
        value = parseSizeValue(withLowerKilo(text).c_str());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string ConfigBitRateValue::toString() const { return formatSizeValue(current_.get(), false); }
std::string ConfigBitRateValue::storedToString() const
{
    return formatSizeValue(stored_.get(), false);
}
std::string ConfigBitRateValue::effectiveToString() const
{
    return std::to_string(current_.get());
}

bool ConfigBitRateValue::validate(const long long& candidate)
{
    if (candidate != current_.get() && (getFlags() & CONFIG_FLAG_QUIET) == 0)
        logChangeDebug(std::string(kindWord()) + " value '" + getKey() + "' => '" +
                       formatSizeValue(candidate, false) + "',  '" + std::to_string(candidate) +
                       "'");
    setEqualsDefault(candidate == stored_.get());
    return true;
}

bool ConfigBitRateValue::setValue(const long long& value)
{
    setConfiguredState(true);
    if (validate(value))
        current_.set(value);
    setSetAtRunTime(true);
    return true;
}

bool ConfigBitRateValue::setFromString(const std::string& text)
{
    long long value = 0;
    if (!parseBitRate(text, value)) {
        warnIllegalValue(text, true, effectiveToString());
        rejected_.store(true);
        return false;
    }
    return setValue(value);
}

bool ConfigBitRateValue::parseLoadedText(const std::string& text, long long& value,
                                         const LoadContext&)
{
    return parseBitRate(text, value);
}

std::string ConfigBitRateValue::loadDefaultText() const { return std::to_string(stored_.get()); }

} // namespace orv
