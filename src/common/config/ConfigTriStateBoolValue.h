#pragma once

#include "common/config/ConfigStringValue.h"

#include <atomic>
#include <list>
#include <string>

namespace orv {

// A text setting that states a boolean or leaves it undefined. The boolean words of
// parseBoolWord define it ("On" is true, "off" false); "default", "auto", "undef",
// "undefined", "UNDEF" and "UNDEFINED" leave it undefined; any other text changes
// neither. The entry keeps its text (what readers, toString and the file get) and the
// three-state value in step: every set changes both. No text is ever rejected.
// Threading: as ConfigValue; the three-state value is two atomics, so a reader may see
// the defined mark and the boolean of two different sets in a race.
class ConfigTriStateBoolValue : public ConfigStringValue {
public:
    // The three-state value starts from the default text; the allowed values are kept for
    // the listings but never enforced.
    ConfigTriStateBoolValue(const std::string& key, const std::string& defaultText,
                            const std::list<std::string>& allowedValues, int flags,
                            uint64_t logMask);

    // CONFIG_TYPE_TRISTATE.
    int getType() const override;

    // Classifies the text (three-state value), logs the change line and recomputes the
    // equals-default mark against the stored text; always true. An undefined word counts
    // as "undefined" when the stored text is a boolean word, else as the stored text.
    bool validate(const std::string& candidate) override;
    // Makes the text current together with its three-state value (set at run time; no
    // change line); always true.
    bool setFromString(const std::string& text) override;
    // Makes "true" or "false" the text and the three-state value (set at run time); logs
    // the change line when the text changes; always true.
    bool setBool(bool value);

    // Whether the text states a boolean, and which.
    bool isDefined() const { return defined_.load(); }
    bool getBoolValue() const { return boolValue_.load(); }

private:
    // Updates the three-state value for the text and answers the text as validate
    // compares it (undefined words rewritten).
    std::string classify(const std::string& text);

    std::atomic<bool> defined_{false};
    std::atomic<bool> boolValue_{false};
};

} // namespace orv
