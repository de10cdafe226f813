// Writes the registered entries of one group below "Client" with the configuration
// writer into a real XML file, so that a test can read the file back through a new entry.
#pragma once

#include <cstdio>
#include <string>

#include "common/config/ConfigWriter.h"
#include "support/TempDir.h"

namespace orv::test {

/// The file "<config><Client><group>...</group></Client></config>" at `path` holding what
/// writeConfigSection writes for "Client.<group>"; answers the file's text.
inline std::string writeClientGroupFile(const std::string& path, const std::string& group)
{
    FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr)
        return std::string();
    std::fputs(("<config>\n  <Client>\n    <" + group + ">\n").c_str(), out);
    writeConfigSection(out, "Client." + group, 2, false);
    std::fputs(("    </" + group + ">\n  </Client>\n</config>\n").c_str(), out);
    std::fclose(out);
    return readWholeFile(path);
}

} // namespace orv::test
