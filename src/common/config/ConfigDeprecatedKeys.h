// The table of configuration keys that newer keys replaced.
//
// A file written for an older version may still hold an old key; the entry
// of the new key then reads the old one, with the row's warning. The table is
// constant after its construction on first use; any thread may read it.
#pragma once

#include <string>
#include <vector>

namespace orv {

/// One renamed key.
struct DeprecatedKeyEntry {
    std::string newKey;
    std::string oldKey;
    /// "Config file property '<old>' is deprecated as of v<version>. Use '<new>' instead."
    std::string deprecationMessage;
    /// "true": the lookup logs deprecationMessage.
    std::string warnFlag;
};

/// The rows in table order; the first matching row wins, and one new key may
/// have several rows.
const std::vector<DeprecatedKeyEntry>& deprecatedKeys();

}  // namespace orv
