#pragma once

// Makes FFmpeg's libraries unfindable for the rest of the process, so a test
// sees the client as on a machine without them. Call it before anything
// loads them; it changes only the names the loader searches for.

#include "client/NativeClient/video/NativeClientLibAVLoader.h"

#include <string>
#include <vector>

namespace orv::test {

inline void hideLibAvLibraries() {
    std::vector<LibAvLibraryFiles> files = libAvLibraryFiles();
    for (LibAvLibraryFiles& row : files) {
        for (std::string& name : row.versionedNames) name = "orv-absent-" + name;
        row.unversionedName = "orv-absent-" + row.unversionedName;
    }
    setLibAvLibraryFiles(files);
}

}  // namespace orv::test
