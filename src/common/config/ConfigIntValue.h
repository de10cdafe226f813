#pragma once

#include "common/config/ConfigValue.h"

namespace orv {

// A whole-number setting with optional inclusive bounds (-42: no bound on that side).
// Values outside the bounds never become current: from the configuration the stored
// value is used instead, a run-time set is refused. Warnings go under the entry's own
// log-component mask, change lines under CONF.
// Threading: as ConfigValue; the bounds and the guest default never change.
class ConfigIntValue : public ConfigValue<int> {
public:
    ConfigIntValue(const std::string& key, int defaultValue, int minimum, int maximum, int flags,
                   uint64_t logMask);
    // The default given as a size text ("16k" gives 16384); a text that is no size throws
    // std::invalid_argument or std::out_of_range.
    ConfigIntValue(const std::string& key, const std::string& defaultText, int minimum, int maximum,
                   int flags, uint64_t logMask);

    // The current value in decimal (as effectiveToString).
    std::string toString() const override;
    // The stored value in decimal.
    std::string storedToString() const override;
    // CONFIG_TYPE_INT.
    int getType() const override;
    // True when the minimum or the maximum is not -42.
    bool hasRange() const override;
    // The bounds as constructed (-42: none).
    int getMin() const override;
    int getMax() const override;
    // The current value in decimal.
    std::string effectiveToString() const override;
    // Decimal text ("," as thousands separator, leading blanks and a sign allowed);
    // false with a warning when it is no number or out of bounds (the value stays).
    bool setFromString(const std::string& text) override;

    // The common load (ConfigValue::load): the number under the key (OS selector first,
    // then "[@OS=]"; hexadecimal after "0x"), checked and made current; a value that is
    // out of bounds or no number at all falls back to the stored value with an
    // "Illegal value" warning.
    // Bounds check (warning "<leaf> value 'v' is set too low/high."), change line,
    // equals-default mark.
    bool validate(const int& candidate) override;
    // Validates and makes the value current at run time; false when out of bounds.
    bool setValue(const int& value) override;

    // Loads from the guest alternative key; returns whether a guest alternative applies.
    bool loadGuestAlternative(bool loadNow) override;

    // The constructor's default: the guest shadow's default.
    int getGuestDefaultValue() const { return guestDefault_; }

protected:
    // Decimal, or hexadecimal after "0x"/"0X", as the configuration's getInt reads it.
    bool parseLoadedText(const std::string& text, int& value, const LoadContext& context) override;
    bool loadMarksConfigured() const override { return true; }
    std::string formatValue(const int& value) const override { return std::to_string(value); }
    ConfigEntry* newGuestShadow() const override;

private:
    const int minimum_;
    const int maximum_;
    const int guestDefault_;
};

} // namespace orv
