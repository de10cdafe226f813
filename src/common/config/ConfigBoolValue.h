#pragma once

#include "common/config/ConfigValue.h"
#include "common/system/OrvStringUtils.h"

namespace orv {

// An on/off setting. Every boolean value is accepted; a configured text that is no
// boolean falls back to the stored value with an "Illegal value" warning. The load also
// finds the value as an attribute of the parent element (Client.VirtualHere.Enabled as
// <VirtualHere Enabled="...">), and the word "default" stands for the stored value.
// Threading: as ConfigValue.
class ConfigBoolValue : public ConfigValue<bool> {
public:
    ConfigBoolValue(const std::string& key, bool defaultValue, int flags, uint64_t logMask);

    // "true" or "false" for the current value (as effectiveToString).
    std::string toString() const override;
    // "true" or "false" for the stored value.
    std::string storedToString() const override;
    // CONFIG_TYPE_BOOL.
    int getType() const override;
    // "true" or "false" for the current value.
    std::string effectiveToString() const override;
    // An integer (not zero: true) or true/yes/on, false/no/off in any case; false and no
    // change for any other text.
    bool setFromString(const std::string& text) override;

    // The current value (loading it on first call); false while the forced-false mark is set.
    bool getValue() override;
    // The common load (ConfigValue::load), with the attribute form of the key and the
    // word "default" for the stored value; every boolean read is checked (equals-default
    // mark, change line) even when the entry keeps a value set at run time.
    // Always true; logs the change line and recomputes the equals-default mark.
    bool validate(const bool& candidate) override;
    // Makes the value current at run time; always true.
    bool setValue(const bool& value) override;

    // Loads from the guest alternative key; returns whether a guest alternative applies.
    bool loadGuestAlternative(bool loadNow) override;

    // The constructor's default: the guest shadow's default.
    bool getGuestDefaultValue() const { return guestDefault_; }
    // While set, getValue() answers false; nothing in the client sets it.
    bool isForcedFalse() const { return forcedFalse_.load(); }

protected:
    // "default" gives the stored value; otherwise a number (not zero: true) or
    // true/yes/on, false/no/off in any case, as the configuration's getBool reads it.
    bool parseLoadedText(const std::string& text, bool& value, const LoadContext& context) override;
    // Checks every value read; makes it current unless set at run time or loaded from
    // the guest alternative.
    bool applyLoadedValue(const bool& value, const LoadContext& context) override;
    // The stored value, applied as a value read.
    void applyLoadFallback(const LoadContext& context) override;
    bool readsAttributeForm() const override { return true; }
    std::string formatValue(const bool& value) const override { return boolToString(value); }
    ConfigEntry* newGuestShadow() const override;

private:
    // The boolean of a configured text ("default" gives `fallback`); false when it is none.
    static bool parseConfiguredBool(const std::string& text, bool fallback, bool& value);

    const bool guestDefault_;
    std::atomic<bool> forcedFalse_{false};
};

} // namespace orv
