#pragma once

#include "common/config/ConfigValue.h"

#include <string>

namespace orv {

// The path of a file that the program reads. A relative path is resolved against the
// entry's base directory (the run directory here); the current text is the resolved
// path, and the file receives it relative to the base directory when it lies inside it.
// No path is ever rejected.
// Threading: as ConfigValue.
class ConfigFilePathValue : public ConfigValue<std::string> {
public:
    ConfigFilePathValue(const std::string& key, const std::string& defaultPath, int flags,
                        uint64_t logMask);

    // The current path relative to the base directory when it lies inside it.
    std::string toString() const override;
    // The default exactly as given to the constructor.
    std::string storedToString() const override;
    // The resolved current path.
    std::string effectiveToString() const override;
    // Resolves the text and makes it current (marks the entry loaded, set at run time and
    // configured); logs a change line when the resolved path changes; always true.
    bool setFromString(const std::string& text) override;
    // Applies the current path again, then stores it in the layered configuration.
    void storeToConfiguration() override;

    // The common load (ConfigValue::load): the path (OS selector first, then "[@OS=]"),
    // trimmed of white space, applied with setFromString unless the entry was set at run
    // time.
    // Change line and equals-default mark; always true.
    bool validate(const std::string& candidate) override;
    // setFromString on a copy.
    bool setValue(const std::string& value) override;

    // The directory that relative paths are resolved against, ending with "/".
    virtual std::string getBaseDirectory(const std::string& fileName) const;

    // The file-name part of the current path (empty when it ends with "/").
    std::string getFileName() const;

    // The default exactly as given to the constructor.
    const std::string& getDefaultPath() const { return defaultPath_; }

protected:
    // The text without surrounding white space.
    bool parseLoadedText(const std::string& text, std::string& value,
                         const LoadContext& context) override;
    // setFromString unless set at run time; always accepted.
    bool applyLoadedValue(const std::string& value, const LoadContext& context) override;
    // The default path through setFromString unless set at run time.
    void applyLoadFallback(const LoadContext& context) override;
    std::string formatValue(const std::string& value) const override { return value; }

    // The text itself when absolute, otherwise the base directory followed by it.
    std::string resolve(const std::string& text) const;

    const std::string defaultPath_;
};

// A file path resolved against the configuration directory (key and certificate files).
class ConfigConfPathValue : public ConfigFilePathValue {
public:
    ConfigConfPathValue(const std::string& key, const std::string& defaultPath, int flags,
                        uint64_t logMask);

    // The configuration directory (getConfPath), ending with "/".
    std::string getBaseDirectory(const std::string& fileName) const override;
};

} // namespace orv
