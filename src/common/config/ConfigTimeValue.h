#pragma once

#include "common/config/ConfigValue.h"

#include <cstdint>
#include <string>

namespace orv {

// A time span in milliseconds (signed 32-bit) with optional inclusive bounds (-42: no
// bound on that side). Its text is a whole number of milliseconds ("1500", "-20") or a
// number of seconds with a decimal point ("1.5"), truncated toward zero to milliseconds;
// it is always written back as milliseconds. A text that is no time, does not fit in
// 32 bits or is out of bounds is refused and the current value kept, from the
// configuration as at run time. No guest alternative.
// Threading: as ConfigValue; the bounds and the default never change.
class ConfigTimeValue : public ConfigValue<int> {
public:
    ConfigTimeValue(const std::string& key, int defaultMilliseconds, int minimum, int maximum,
                    int flags, uint64_t logMask);

    // As effectiveToString.
    std::string toString() const override;
    // The default in milliseconds.
    std::string storedToString() const override;
    // CONFIG_TYPE_INT.
    int getType() const override;
    // True when the minimum or the maximum is not -42.
    bool hasRange() const override;
    // The bounds as constructed (-42: none).
    int getMin() const override;
    int getMax() const override;
    // The current value in milliseconds.
    std::string effectiveToString() const override;
    // Parses a time text, checks it and makes it current at run time; false with a
    // warning ("Illegal number syntax in value" or "Illegal value", keeping the value).
    bool setFromString(const std::string& text) override;

    // Bounds check (warning "<leaf> value 'v' is set too low/high."), change line (also
    // after run-time sets), equals-default mark against the default.
    bool validate(const int& candidate) override;
    // Validates and makes the value current at run time; false when out of bounds.
    bool setValue(const int& value) override;

    // The milliseconds of a time text; false when it is no time or does not fit.
    static bool parseTimeText(const std::string& text, int& milliseconds);

protected:
    // The time text in milliseconds; refused texts keep the current value.
    bool parseLoadedText(const std::string& text, int& value, const LoadContext& context) override;
    // The checked form without the run-time mark: a configured value is no run-time set.
    bool applyLoadedValue(const int& value, const LoadContext& context) override;
    // Keeps the current value: a time entry never falls back to its default.
    void applyLoadFallback(const LoadContext& context) override;
    // The lines of setFromString, naming the text and keeping the current value.
    void reportRefusedLoad(const std::string& text, const int* value,
                           const LoadContext& context) override;
    bool loadMarksConfigured() const override { return true; }
    std::string formatValue(const int& value) const override { return std::to_string(value); }

private:
    const int minimum_;
    const int maximum_;
    const int default_;
};

} // namespace orv
