#pragma once

#include "common/config/ConfigValue.h"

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
    bool load() override;
    // Always true; logs the change line and recomputes the equals-default mark.
    bool validate(const bool& candidate) override;
    // Makes the value current at run time; always true.
    bool setValue(const bool& value) override;

    // Loads from the guest alternative key; returns whether a guest alternative applies.
    bool loadGuestAlternative(bool loadNow);

    // The constructor's default: the guest shadow's default.
    bool getGuestDefaultValue() const { return guestDefault_; }
    // While set, getValue() answers false; nothing in the client sets it.
    bool isForcedFalse() const { return forcedFalse_.load(); }

private:
    // Reads the boolean under a key ("default" gives the fallback); on a text that is
    // no boolean answers false and leaves the raw text.
    bool readBool(const std::string& key, bool fallback, bool& value, std::string& text) const;

    const bool guestDefault_;
    std::atomic<bool> forcedFalse_{false};
};

} // namespace orv
