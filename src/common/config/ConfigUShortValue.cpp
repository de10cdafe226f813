#include "common/config/ConfigUShortValue.h"

#include <Poco/Exception.h>
#include <Poco/NumberParser.h>
#include <Poco/Util/AbstractConfiguration.h>

#include <limits>

namespace orv {

namespace {

// The configuration's own number reader, as its getUInt uses it.
struct ConfigUnsignedText : Poco::Util::AbstractConfiguration {
    using Poco::Util::AbstractConfiguration::parseUInt;
};

} // namespace

ConfigUShortValue::ConfigUShortValue(const std::string& key, unsigned short defaultValue,
                                     int minimum, int maximum, int flags, uint64_t logMask)
    : ConfigValue<unsigned short>(key, defaultValue, flags, logMask),
      minimum_(minimum),
      maximum_(maximum)
{
}

std::string ConfigUShortValue::toString() const { return effectiveToString(); }
std::string ConfigUShortValue::storedToString() const { return std::to_string(stored_.get()); }
int ConfigUShortValue::getType() const { return CONFIG_TYPE_INT; }
bool ConfigUShortValue::hasRange() const
{
    return minimum_ != CONFIG_NO_BOUND || maximum_ != CONFIG_NO_BOUND;
}
int ConfigUShortValue::getMin() const { return minimum_; }
int ConfigUShortValue::getMax() const { return maximum_; }
std::string ConfigUShortValue::effectiveToString() const
{
    return std::to_string(current_.get());
}

bool ConfigUShortValue::narrow(unsigned number, unsigned short& value) const
{
    if (number > std::numeric_limits<unsigned short>::max()) {
        warnEntry(getLeafName() + " value '" + std::to_string(number) + "' is set too high.");
        return false;
    }
    value = static_cast<unsigned short>(number);
    return true;
}

bool ConfigUShortValue::validate(const unsigned short& candidate)
{
    const int value = candidate;
    if (minimum_ != CONFIG_NO_BOUND && value < minimum_) {
        warnEntry(getLeafName() + " value '" + std::to_string(value) + "' is set too low.");
        return false;
    }
    if (maximum_ != CONFIG_NO_BOUND && value > maximum_) {
        warnEntry(getLeafName() + " value '" + std::to_string(value) + "' is set too high.");
        return false;
    }
    if (candidate != current_.get() && (getFlags() & CONFIG_FLAG_QUIET) == 0 && !isSetAtRunTime())
        logChangeDebug(std::string(kindWord()) + " value '" + getKey() + "' => '" +
                       std::to_string(value) + "'");
    setEqualsDefault(candidate == stored_.get());
    return true;
}

bool ConfigUShortValue::setValue(const unsigned short& value)
{
    if (!validate(value))
        return false;
    current_.set(value);
    setConfiguredState(true);
    setSetAtRunTime(true);
    return true;
}

bool ConfigUShortValue::setFromString(const std::string& text)
{
    unsigned number = 0;
    try {
        number = Poco::NumberParser::parseUnsigned(text, ',');
    } catch (const Poco::Exception&) {
        warnEntry("Illegal number syntax in value '" + text + "' for config setting " + getKey() +
                  ".  Keeping value '" + effectiveToString() + "'");
        return false;
    }
    unsigned short value = 0;
    if (!narrow(number, value) || !validate(value)) {
        warnIllegalValue(text, true, effectiveToString());
        rejected_.store(true);
        return false;
    }
    current_.set(value);
    setConfiguredState(true);
    setSetAtRunTime(true);
    return true;
}

bool ConfigUShortValue::parseLoadedText(const std::string& text, unsigned short& value,
                                        const LoadContext&)
{
    unsigned number = 0;
    try {
        number = ConfigUnsignedText::parseUInt(text);
    } catch (const Poco::Exception&) {
        return false;
    }
    return narrow(number, value);
}

} // namespace orv
