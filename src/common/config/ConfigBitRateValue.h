#pragma once

#include "common/config/ConfigValue.h"

#include <cstdint>
#include <string>

namespace orv {

// A bit rate: a signed 64-bit count written as a number with an optional unit letter for
// a power of 1024 ("128k" or "128K", "1.5m"/"1.5M", "2g"/"2G"). toString gives the unit
// form ("128.0k"), effectiveToString the plain count. Every count is accepted; a text
// that is no bit rate is refused with an "Illegal value" warning (from the configuration
// the stored value is used, at run time the value is kept). No range, no guest
// alternative.
// Threading: as ConfigValue.
class ConfigBitRateValue : public ConfigValue<long long> {
public:
    // The default as a bit-rate text; one that is no bit rate throws
    // std::invalid_argument or std::out_of_range.
    ConfigBitRateValue(const std::string& key, const std::string& defaultText, int flags,
                       uint64_t logMask);

    // The current value in the unit form ("128.0k").
    std::string toString() const override;
    // The stored value in the unit form.
    std::string storedToString() const override;
    // The current value as plain decimal ("131072").
    std::string effectiveToString() const override;
    // Parses a bit-rate text and makes it current at run time; false with an
    // "Illegal value" warning when it is no bit rate (the value stays).
    bool setFromString(const std::string& text) override;

    // Change line ("' => '128.0k',  '131072'") and equals-default mark; always true.
    bool validate(const long long& candidate) override;
    // Makes the value current at run time; always true.
    bool setValue(const long long& value) override;

    // The count of a bit-rate text (a capital K counts as "k"); false when it is none.
    static bool parseBitRate(const std::string& text, long long& value);

protected:
    bool parseLoadedText(const std::string& text, long long& value,
                         const LoadContext& context) override;
    // The stored count in plain decimal: the unit form would round it.
    std::string loadDefaultText() const override;
    bool loadMarksConfigured() const override { return true; }
    std::string formatValue(const long long& value) const override
    {
        return std::to_string(value);
    }

private:
    // parseBitRate for the constructor: throws on a text that is no bit rate.
    static long long parseDefault(const std::string& text);
};

} // namespace orv
