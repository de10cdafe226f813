#pragma once

#include "common/config/ConfigValue.h"

#include <mutex>
#include <string>

namespace orv {

// A text that may hold ${NAME} environment references. The entry keeps the text as
// configured (toString) and offers it expanded and normalised as a path as its
// effective value. No text is ever rejected.
// Threading: as ConfigValue; the expanded forms are cached under the entry's own mutex.
class ConfigShellStringValue : public ConfigValue<std::string> {
public:
    ConfigShellStringValue(const std::string& key, const std::string& defaultText, int flags,
                           uint64_t logMask);

    // The current text, references unexpanded.
    std::string toString() const override;
    // The constructor's default text (also after setStoredValue).
    std::string storedToString() const override;
    // The current text expanded and normalised (computed once, then cached).
    std::string effectiveToString() const override;
    // setText(), then the configured and set-at-run-time marks; always true.
    bool setFromString(const std::string& text) override;

    // The common load (ConfigValue::load): the text (OS selector first, then "[@OS=]")
    // goes to setText() unless the entry was set at run time.
    // Change line unless the candidate expands to the expanded default; equals-default
    // mark; always true.
    bool validate(const std::string& candidate) override;
    // setText() on a copy; leaves the configured and set-at-run-time marks alone.
    bool setValue(const std::string& value) override;
    // Makes a text current together with its expanded form; always true.
    virtual bool setText(const std::string& text);

protected:
    // Every text parses.
    bool parseLoadedText(const std::string& text, std::string& value,
                         const LoadContext& context) override;
    // setText() unless set at run time; always accepted.
    bool applyLoadedValue(const std::string& value, const LoadContext& context) override;
    // The default text through setText() unless set at run time.
    void applyLoadFallback(const LoadContext& context) override;
    std::string formatValue(const std::string& value) const override { return value; }

    // expandShellString, then normalizePath.
    static std::string expandAndNormalise(const std::string& text);
    // Logs the change line with the level rule of a non-empty old value.
    void logChange(const std::string& text) const;
    void setExpandedCurrent(const std::string& expanded) const;

    const std::string defaultText_;

private:
    mutable std::mutex cacheMutex_;
    mutable std::string expandedDefault_;
    mutable std::string expandedCurrent_;
};

// A directory given as shell text: the current text is the expanded directory with a
// final "/" ("./" for an empty one); the file receives it relative to the working
// directory.
class ConfigShellPathValue : public ConfigShellStringValue {
public:
    // Builds the shell text entry; the default stays unexpanded until the first setText().
    ConfigShellPathValue(const std::string& key, const std::string& defaultText, int flags,
                         uint64_t logMask);

    // The current directory relative to the working directory ("./..." or "..").
    std::string toFileString() const override;
    // Expands the text (no normalisation), appends "/"; logs the change line whenever the
    // directory differs from the expanded default; always true.
    bool setText(const std::string& text) override;
};

} // namespace orv
