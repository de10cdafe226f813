#pragma once

#include "common/config/ConfigValue.h"

#include <cstdint>
#include <string>

namespace orv {

// A floating-point setting with optional inclusive bounds (-42.0: no bound on that side).
// Only finite values are accepted. Values are shown with six decimals ("2.500000"); the
// effective text of zero is "0". Configured values that are refused fall back to the
// stored value with an "Illegal value" warning. "Server." keys with
// CONFIG_FLAG_GUEST_OVERRIDE get a guest shadow, or read the guest alternative in a
// guest session.
// Threading: as ConfigValue; the bounds and the default never change.
class ConfigDoubleValue : public ConfigValue<double> {
public:
    ConfigDoubleValue(const std::string& key, double defaultValue, double minimum, double maximum,
                      int flags, uint64_t logMask);

    // As effectiveToString.
    std::string toString() const override;
    // The stored value with six decimals (also for zero).
    std::string storedToString() const override;
    // CONFIG_TYPE_DOUBLE.
    int getType() const override;
    // True when the minimum or the maximum is not -42.0.
    bool hasRange() const override;
    // The bounds truncated toward zero to int (clamped to the int range).
    int getMin() const override;
    int getMax() const override;
    // "0" for zero (either sign), else the current value with six decimals.
    std::string effectiveToString() const override;
    // A number ("." decimal point, "," thousands separator); false with a warning when it
    // is no number, not finite or out of bounds (the value stays).
    bool setFromString(const std::string& text) override;

    // Finiteness and bounds check (warnings "<leaf> value 'v' is not a finite number." and
    // "... is set too low/high."), change line, equals-default mark.
    bool validate(const double& candidate) override;
    // Validates and makes the value current at run time; false when refused.
    bool setValue(const double& value) override;

    // Loads from the guest alternative key; returns whether a guest alternative applies.
    bool loadGuestAlternative(bool loadNow) override;

    // The constructor's default: the guest shadow's default.
    double getDefaultValue() const { return default_; }

    // A double as "%f" writes it: fixed point with six decimals.
    static std::string sixDecimals(double value);

protected:
    // A number as the configuration's getDouble reads it.
    bool parseLoadedText(const std::string& text, double& value,
                         const LoadContext& context) override;
    // The exact stored value (six decimals would round it).
    std::string loadDefaultText() const override;
    bool loadMarksConfigured() const override { return true; }
    std::string formatValue(const double& value) const override { return sixDecimals(value); }
    ConfigEntry* newGuestShadow() const override;

private:
    const double minimum_;
    const double maximum_;
    const double default_;
};

} // namespace orv
