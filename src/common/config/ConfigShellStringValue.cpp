#include "common/config/ConfigShellStringValue.h"

#include "common/config/ClientConfig.h"

#include <Poco/Util/AbstractConfiguration.h>

namespace orv {

ConfigShellStringValue::ConfigShellStringValue(const std::string& key,
                                               const std::string& defaultText, int flags,
                                               uint64_t logMask)
    : ConfigValue<std::string>(key, defaultText, flags, logMask), defaultText_(defaultText)
{
}

std::string ConfigShellStringValue::expandAndNormalise(const std::string& text)
{
    return normalizePath(expandShellString(text));
}

std::string ConfigShellStringValue::toString() const { return current_.get(); }
std::string ConfigShellStringValue::storedToString() const { return defaultText_; }

std::string ConfigShellStringValue::effectiveToString() const
{
    {
        std::lock_guard<std::mutex> lock(cacheMutex_);
        if (!expandedCurrent_.empty())
            return expandedCurrent_;
    }
    const std::string expanded = expandAndNormalise(current_.get());
    std::lock_guard<std::mutex> lock(cacheMutex_);
    if (expandedCurrent_.empty())
        expandedCurrent_ = expanded;
    return expandedCurrent_;
}

void ConfigShellStringValue::setExpandedCurrent(const std::string& expanded) const
{
    std::lock_guard<std::mutex> lock(cacheMutex_);
    expandedCurrent_ = expanded;
}

void ConfigShellStringValue::logChange(const std::string& text) const
{
    logChangeDebug(std::string(kindWord()) + " value '" + getKey() +
                   (isShowValue() ? "' => '" + text + "'" : std::string("' => set")));
}

bool ConfigShellStringValue::validate(const std::string& candidate)
{
    const std::string expanded = expandAndNormalise(candidate);
    std::string expandedDefault;
    {
        std::lock_guard<std::mutex> lock(cacheMutex_);
        expandedDefault = expandedDefault_;
    }
    if (expandedDefault.empty()) {
        expandedDefault = expandAndNormalise(defaultText_);
        std::lock_guard<std::mutex> lock(cacheMutex_);
        expandedDefault_ = expandedDefault;
    }
    bool isDefault = expanded == expandedDefault || (getFlags() & CONFIG_FLAG_QUIET) != 0;
    if (!isDefault) {
        if (isSetAtRunTime())
            isDefault = true;
        else
            logChange(candidate);
    }
    setEqualsDefault(isDefault);
    return true;
}

bool ConfigShellStringValue::setText(const std::string& text)
{
    if (current_.equals(text))
        return true;
    const std::string copy = text;
    if (validate(copy)) {
        const std::string expanded = expandAndNormalise(text);
        current_.set(text);
        setExpandedCurrent(expanded);
    }
    return true;
}

bool ConfigShellStringValue::setFromString(const std::string& text)
{
    const std::string copy = text;
    const bool result = setText(copy);
    if (result) {
        setConfiguredState(true);
        setSetAtRunTime(true);
    }
    return result;
}

bool ConfigShellStringValue::setValue(const std::string& value)
{
    const std::string copy = value;
    return setText(copy);
}

bool ConfigShellStringValue::parseLoadedText(const std::string& text, std::string& value,
                                             const LoadContext&)
{
    value = text;
    return true;
}

bool ConfigShellStringValue::applyLoadedValue(const std::string& value,
                                              const LoadContext& context)
{
    if (!context.setAtRunTime)
        setText(value);
    return true;
}

void ConfigShellStringValue::applyLoadFallback(const LoadContext& context)
{
    applyLoadedValue(defaultText_, context);
}

ConfigShellPathValue::ConfigShellPathValue(const std::string& key, const std::string& defaultText,
                                           int flags, uint64_t logMask)
    : ConfigShellStringValue(key, defaultText, flags, logMask)
{
}

std::string ConfigShellPathValue::toFileString() const
{
    return relativeToCurrentDir(current_.get());
}

namespace {
std::string asDirectory(std::string path)
{
    if (path.empty())
        path = ".";
    if (path.back() != '/')
        path += '/';
    return path;
}
} // namespace

bool ConfigShellPathValue::setText(const std::string& text)
{
    const std::string expanded = asDirectory(expandShellString(text));
    const std::string expandedDefault =
        asDirectory(expandShellString(defaultText_));
    const bool isDefault = expanded == expandedDefault || (getFlags() & CONFIG_FLAG_QUIET) != 0;
    setEqualsDefault(isDefault);
    if (!isDefault)
        logChange(text);
    current_.set(expanded);
    setExpandedCurrent(expanded);
    return true;
}

} // namespace orv
