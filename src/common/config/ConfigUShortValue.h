#pragma once

#include "common/config/ConfigValue.h"

#include <cstdint>
#include <string>

namespace orv {

// An unsigned 16-bit setting with optional inclusive bounds (-42: no bound on that side).
// A number above 65535 is refused like one above the maximum, never wrapped. Configured
// values that are refused fall back to the stored value with an "Illegal value" warning;
// run-time sets that are refused keep the current value. No guest alternative.
// Warnings go under the entry's own log-component mask, change lines under CONF.
// Threading: as ConfigValue; the bounds never change.
class ConfigUShortValue : public ConfigValue<unsigned short> {
public:
    ConfigUShortValue(const std::string& key, unsigned short defaultValue, int minimum,
                      int maximum, int flags, uint64_t logMask);

    // The current value in decimal (as effectiveToString).
    std::string toString() const override;
    // The stored value in decimal.
    std::string storedToString() const override;
    // CONFIG_TYPE_INT.
    int getType() const override;
    // True when the minimum or the maximum is not -42.
    bool hasRange() const override;
    int getMin() const override;
    int getMax() const override;
    // The current value in decimal.
    std::string effectiveToString() const override;
    // Unsigned decimal text ("," as thousands separator); false with a warning when it is
    // no number, above 65535 or out of bounds (the value stays).
    bool setFromString(const std::string& text) override;

    // Bounds check (warning "<leaf> value 'v' is set too low/high."), change line,
    // equals-default mark.
    bool validate(const unsigned short& candidate) override;
    // Validates and makes the value current at run time; false when out of bounds.
    bool setValue(const unsigned short& value) override;

protected:
    // Decimal, or hexadecimal after "0x"/"0X", as the configuration's getUInt reads it;
    // refused above 65535 (with the too-high warning).
    bool parseLoadedText(const std::string& text, unsigned short& value,
                         const LoadContext& context) override;
    bool loadMarksConfigured() const override { return true; }
    std::string formatValue(const unsigned short& value) const override
    {
        return std::to_string(value);
    }

private:
    // Narrows a parsed number; false with the too-high warning above 65535.
    bool narrow(unsigned number, unsigned short& value) const;

    const int minimum_;
    const int maximum_;
};

} // namespace orv
