#include "common/config/ConfigFilePathValue.h"

#include "common/config/ClientConfig.h"
#include "common/core/OrvLogComponents.h"

#include <Poco/Path.h>
#include <Poco/String.h>
#include <Poco/Util/AbstractConfiguration.h>

namespace orv {

namespace {
constexpr std::string::size_type kMaxBaseDirectory = 8192;
}

ConfigFilePathValue::ConfigFilePathValue(const std::string& key, const std::string& defaultPath,
                                         int flags, uint64_t logMask)
    : ConfigValue<std::string>(key, defaultPath, flags, logMask), defaultPath_(defaultPath)
{
}

std::string ConfigFilePathValue::getBaseDirectory(const std::string&) const
{
    return getRunPath();
}

std::string ConfigFilePathValue::resolve(const std::string& text) const
{
    if (Poco::Path(text).isAbsolute())
        return text;
    return getBaseDirectory(text) + text;
}

std::string ConfigFilePathValue::getFileName() const
{
    return Poco::Path(current_.get()).getFileName();
}

std::string ConfigFilePathValue::toString() const
{
    const std::string base = getBaseDirectory(getFileName());
    if (base.size() == kMaxBaseDirectory)
        ORV_LOG_CRITICAL_C(getLogMask(), "Config path too long: " + base);
    const std::string current = current_.get();
    if (!base.empty() && current.compare(0, base.size(), base) == 0)
        return current.substr(base.size());
    return current;
}

std::string ConfigFilePathValue::storedToString() const { return defaultPath_; }
std::string ConfigFilePathValue::effectiveToString() const { return current_.get(); }

bool ConfigFilePathValue::setFromString(const std::string& text)
{
    setLoaded(true);
    const std::string resolved = resolve(text);
    setEqualsDefault(resolved == resolve(defaultPath_));
    setSetAtRunTime(true);
    const std::string before = current_.get();
    if (resolve(before) != resolved && (getFlags() & CONFIG_FLAG_QUIET) == 0)
        logChangeDebug(std::string(kindWord()) + " value '" + getKey() + " changed value '" +
                       before + "' => '" + text + "'");
    current_.set(resolved);
    setConfiguredState(true);
    return true;
}

bool ConfigFilePathValue::validate(const std::string& candidate)
{
    if (!current_.equals(candidate) && (getFlags() & CONFIG_FLAG_QUIET) == 0)
        logChangeDebug(std::string(kindWord()) + " value '" + getKey() +
                       (isShowValue() ? "' => '" + candidate + "'" : std::string("' => set")));
    setEqualsDefault(candidate == defaultPath_);
    return true;
}

bool ConfigFilePathValue::setValue(const std::string& value)
{
    const std::string copy = value;
    return setFromString(copy);
}

void ConfigFilePathValue::storeToConfiguration()
{
    setConfiguredState(true);
    setFromString(current_.get());
    ConfigEntry::storeToConfiguration();
}

bool ConfigFilePathValue::parseLoadedText(const std::string& text, std::string& value,
                                          const LoadContext&)
{
    value = Poco::trim(text);
    return true;
}

bool ConfigFilePathValue::applyLoadedValue(const std::string& value, const LoadContext& context)
{
    if (!context.setAtRunTime)
        setFromString(value);
    return true;
}

void ConfigFilePathValue::applyLoadFallback(const LoadContext& context)
{
    applyLoadedValue(Poco::trim(defaultPath_), context);
}

ConfigConfPathValue::ConfigConfPathValue(const std::string& key, const std::string& defaultPath,
                                         int flags, uint64_t logMask)
    : ConfigFilePathValue(key, defaultPath, flags, logMask)
{
}

std::string ConfigConfPathValue::getBaseDirectory(const std::string&) const
{
    return getConfPath();
}

} // namespace orv
