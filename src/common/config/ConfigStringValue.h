#pragma once

#include "common/config/ConfigValue.h"

#include <list>
#include <string>

namespace orv {

// A text setting, optionally limited to a list of allowed texts (exact, case-sensitive).
// A configured text outside the list falls back to the stored text; a run-time set
// outside it is refused. Change lines go under CONF, rejections under the entry's mask.
// Threading: as ConfigValue; the allowed values never change after construction.
class ConfigStringValue : public ConfigValue<std::string> {
public:
    // An empty list allows every text.
    ConfigStringValue(const std::string& key, const std::string& defaultText,
                      const std::list<std::string>& allowedValues, int flags, uint64_t logMask);
    // Copies every field; the copy is a plain text entry that keeps the source's
    // show-value mark (a copy of a password entry still hides its value).
    ConfigStringValue(const ConfigStringValue& other);
    // As the copy, but takes over the allowed values and the guest default text, which
    // the source loses.
    ConfigStringValue(ConfigStringValue&& other);
    ~ConfigStringValue() override;

    // Copy of the current text (as effectiveToString); the clear text also for a secret.
    std::string toString() const override;
    // Copy of the stored text.
    std::string storedToString() const override;
    // True when the list of allowed texts is not empty.
    bool hasAllowedValues() const override;
    // The list of allowed texts (never null; empty: any text).
    const std::list<std::string>* getAllowedValues() const override;
    // Copy of the current text.
    std::string effectiveToString() const override;
    // Validates and, when accepted, makes the text current; false with a
    // "Keeping value" warning when it is not allowed.
    bool setFromString(const std::string& text) override;

    // The common load (ConfigValue::load): the text (OS selector first, then "[@OS=]"),
    // checked and made current; a text that is not allowed falls back to the stored text
    // with a warning.
    // Allowed-values check, change line, equals-default mark; assigns nothing.
    bool validate(const std::string& candidate) override;
    // setFromString on a copy.
    bool setValue(const std::string& value) override;
    // setFromString without a change line.
    virtual bool setFromStringGuarded(const std::string& text);

    // Loads from the guest alternative key; returns whether a guest alternative applies.
    bool loadGuestAlternative(bool loadNow) override;

    // The guest shadow's default (empty).
    std::string getGuestDefaultText() const { return guestDefault_.get(); }

protected:
    // Every text parses; the allowed values are checked by validate.
    bool parseLoadedText(const std::string& text, std::string& value,
                         const LoadContext& context) override;
    std::string formatValue(const std::string& value) const override { return value; }
    // A plain text entry with the same allowed values; a secret's shadow hides its value too.
    ConfigEntry* newGuestShadow() const override;
    // The change line of the text family ("' => set" when the value is hidden).
    void logChange(const std::string& text, bool traceLevel) const;

private:
    std::list<std::string> allowed_;
    ConfigValueCell<std::string> guestDefault_;
};

// A secret text: a text entry without allowed values whose value never shows in a change
// line, a warning, a listing or the configuration file. toString() and
// effectiveToString() still give the clear text to the code that uses the secret.
class ConfigPasswordValue : public ConfigStringValue {
public:
    ConfigPasswordValue(const std::string& key, const std::string& defaultText, int flags,
                        uint64_t logMask);

    // As the text entry's; change lines end in "' => set".
    bool setFromString(const std::string& text) override;
    // As the text entry's; change lines end in "' => set".
    std::string load() override;
};

} // namespace orv
