#include "common/config/ConfigTriStateBoolValue.h"

#include "common/system/OrvStringUtils.h"

namespace orv {

namespace {

bool isUndefinedWord(const std::string& text)
{
    static const char* const words[] = {"default", "auto", "undef", "undefined", "UNDEF",
                                        "UNDEFINED"};
    for (const char* word : words)
        if (text == word)
            return true;
    return false;
}

} // namespace

ConfigTriStateBoolValue::ConfigTriStateBoolValue(const std::string& key,
                                                 const std::string& defaultText,
                                                 const std::list<std::string>& allowedValues,
                                                 int flags, uint64_t logMask)
    : ConfigStringValue(key, defaultText, allowedValues, flags, logMask)
{
    bool value = false;
    if (parseBoolWord(defaultText, value)) {
        defined_.store(true);
        boolValue_.store(value);
    }
}

int ConfigTriStateBoolValue::getType() const { return CONFIG_TYPE_TRISTATE; }

std::string ConfigTriStateBoolValue::classify(const std::string& text)
{
    bool value = false;
    if (parseBoolWord(text, value)) {
        defined_.store(true);
        boolValue_.store(value);
        return text;
    }
    if (!isUndefinedWord(text))
        return text;
    defined_.store(false);
    const std::string stored = stored_.get();
    bool storedValue = false;
    return parseBoolWord(stored, storedValue) ? std::string("undefined") : stored;
}

bool ConfigTriStateBoolValue::validate(const std::string& candidate)
{
    const std::string compared = classify(candidate);
    if (!current_.equals(compared) && (getFlags() & CONFIG_FLAG_QUIET) == 0 && !isSetAtRunTime())
        logChange(compared, false);
    setEqualsDefault(stored_.equals(compared));
    return true;
}

bool ConfigTriStateBoolValue::setFromString(const std::string& text)
{
    setSetAtRunTime(true);
    const std::string copy = text;
    validate(copy);
    current_.set(copy);
    setConfiguredState(true);
    return true;
}

bool ConfigTriStateBoolValue::setBool(bool value)
{
    const std::string word = boolToString(value);
    if (!current_.equals(word) && (getFlags() & CONFIG_FLAG_QUIET) == 0)
        logChange(word, false);
    defined_.store(true);
    boolValue_.store(value);
    setEqualsDefault(stored_.equals(word));
    current_.set(word);
    setConfiguredState(true);
    setSetAtRunTime(true);
    return true;
}

} // namespace orv
