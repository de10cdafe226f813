#include "client/NativeClient/video/NativeClientLibAVLoader.h"

#include "common/system/OrvExecutables.h"

extern "C" {
#include <libavcodec/version.h>
#include <libavutil/version.h>
#include <libswscale/version.h>
}

#include <Poco/Exception.h>
#include <Poco/SharedLibrary.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "common/config/ConfigCookies.h"
#include "common/core/OrvLogger.h"
#include "common/core/OrvMutex.h"
#include "common/system/OrvStringUtils.h"

namespace orv {

namespace {

enum Library { AVUTIL = 0, AVCODEC = 1, SWSCALE = 2, LIBRARY_COUNT = 3 };

// The files tried for each library. The first versioned names are those of
// the FFmpeg release the client is built for; the second those of Debian 12
// (FFmpeg 5.1), whose functions and pixel-format numbers are the same. The
// columns are releases: the libraries of two releases must not be mixed, since
// their structures differ.
std::vector<LibAvLibraryFiles> defaultLibraryFiles() {
    return {
        {"libavutil", {"libavutil.so.59", "libavutil.so.57"}, "libavutil.so"},
        {"libavcodec", {"libavcodec.so.61", "libavcodec.so.59"}, "libavcodec.so"},
        {"libswscale", {"libswscale.so.8", "libswscale.so.6"}, "libswscale.so"},
    };
}

// Process-wide loader state. Everything but the flags is touched only with
// loaderMutex held.
LibAvFunctions table;
std::atomic<bool> allLoaded{false};
std::atomic<bool> libraryLoaded[LIBRARY_COUNT] = {{false}, {false}, {false}};
OrvMutex loaderMutex;
std::string chosenPath[LIBRARY_COUNT];
// The column of the versioned name that the first library loaded under; the
// others then try only that column's names. -1 while none did.
int chosenRelease = -1;
// Set once libavutil opened under its unversioned name and lacked functions;
// it is then not searched again.
bool avutilUnversionedRefused = false;
// The last relative Client.LibAvDirectory warned about, so the warning comes
// once per value rather than once per library and call.
std::string refusedDirectory;
std::vector<LibAvLibraryFiles> libraryFiles = defaultLibraryFiles();

// Trace and debug lines of the loader are dropped while no logger exists.
void loaderTrace(const std::string& text) { logTraceTo(processLogger(), text); }
void loaderDebug(const std::string& text) { logDebugTo(processLogger(), text); }

// Opens a file with POCO's default flags; the library stays loaded for the
// life of the process (the object is dropped without unloading).
bool openLibrary(const std::string& path) {
    try {
        Poco::SharedLibrary library(path);
        return true;
    } catch (const Poco::Exception&) {
        return false;
    }
}

// The major version in a versioned file name ("libavutil.so.57" gives 57);
// -1 when the name does not end in one.
long majorOfName(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 == name.size()) return -1;
    long major = 0;
    for (size_t i = dot + 1; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9' || major > 100000) return -1;
        major = major * 10 + (name[i] - '0');
    }
    return major;
}

// How a file tried under its unversioned name fared.
enum class ReleaseCheck { NotFound, Accepted, NoVersion, Refused };

// Opens a file under its unversioned name and learns from the library's own
// version function which release it belongs to, so that it is taken only
// when it is of the release the other libraries came from (or of a known one
// while none has loaded). A file that is not taken is unloaded again.
// column: the release's column on acceptance. Loader mutex held.
ReleaseCheck openUnversioned(Library which, const LibAvLibraryFiles& files, const std::string& path,
                             int& column) {
    static const char* const versionFunction[LIBRARY_COUNT] = {"avutil_version", "avcodec_version",
                                                               "swscale_version"};
    Poco::SharedLibrary library;
    try {
        library.load(path);
    } catch (const Poco::Exception&) {
        return ReleaseCheck::NotFound;
    }
    if (!library.hasSymbol(versionFunction[which])) {
        logError(std::string("Can't find symbol '") + versionFunction[which] + "' in " + path);
        library.unload();
        return ReleaseCheck::NoVersion;
    }
    using VersionFunction = unsigned (*)();
    const auto version = reinterpret_cast<VersionFunction>(library.getSymbol(versionFunction[which]));
    const long major = static_cast<long>(version() >> 16);
    column = -1;
    for (size_t i = 0; i < files.versionedNames.size(); ++i)
        if (majorOfName(files.versionedNames[i]) == major) column = static_cast<int>(i);
    if (column >= 0 && (chosenRelease < 0 || column == chosenRelease)) return ReleaseCheck::Accepted;
    logWarning("Can't use '" + path + "', its version " + std::to_string(major) +
               (chosenRelease < 0 ? " is of no known FFmpeg release"
                                  : " is not of the FFmpeg release already loaded") +
               ", no libav support");
    library.unload();
    return ReleaseCheck::Refused;
}

// Stores the address of `name` in `entry`; false with the error line when
// the library lacks it.
template <typename Fn>
bool resolve(Poco::SharedLibrary& library, const char* name, Fn& entry, const std::string& path) {
    if (!library.hasSymbol(name)) {
        logError(std::string("Can't find symbol '") + name + "' in " + path);
        return false;
    }
    entry = reinterpret_cast<Fn>(library.getSymbol(name));
    return true;
}

// The client reads FFmpeg's structures (frames, packets, codec contexts) with
// the layout of the headers it was built with, and that layout changes with a
// library's major version. So the library's own version function is asked
// first, and a library of another major is refused before any other call.
bool majorMatchesBuild(Library which, Poco::SharedLibrary& library, const std::string& path) {
    static const char* const versionFunction[LIBRARY_COUNT] = {"avutil_version", "avcodec_version",
                                                               "swscale_version"};
    static const char* const libraryName[LIBRARY_COUNT] = {"libavutil", "libavcodec", "libswscale"};
    static const unsigned builtMajor[LIBRARY_COUNT] = {LIBAVUTIL_VERSION_MAJOR, LIBAVCODEC_VERSION_MAJOR,
                                                       LIBSWSCALE_VERSION_MAJOR};
    if (!library.hasSymbol(versionFunction[which])) {
        logError(std::string("Can't find symbol '") + versionFunction[which] + "' in " + path);
        return false;
    }
    using VersionFunction = unsigned (*)();
    const auto version = reinterpret_cast<VersionFunction>(library.getSymbol(versionFunction[which]));
    const unsigned major = version() >> 16;
    if (major == builtMajor[which]) return true;
    logError("Can't use '" + path + "': its " + libraryName[which] + " major version " + std::to_string(major) +
             " is not " + std::to_string(builtMajor[which]) + ", the version the client was built for");
    return false;
}

#define ORV_RESOLVE(fn) resolve(library, #fn, table.fn, path)

bool resolveAvutil(Poco::SharedLibrary& library, const std::string& path) {
    return ORV_RESOLVE(av_dict_set) && ORV_RESOLVE(av_frame_alloc) && ORV_RESOLVE(av_malloc) &&
           ORV_RESOLVE(av_frame_free) && ORV_RESOLVE(av_frame_unref) && ORV_RESOLVE(av_image_alloc) &&
           ORV_RESOLVE(av_freep) && ORV_RESOLVE(av_image_get_buffer_size) &&
           ORV_RESOLVE(av_log_set_callback) && ORV_RESOLVE(av_log_set_level) &&
           ORV_RESOLVE(av_image_fill_arrays);
}

bool resolveAvcodec(Poco::SharedLibrary& library, const std::string& path) {
    return ORV_RESOLVE(av_init_packet) && ORV_RESOLVE(av_packet_alloc) && ORV_RESOLVE(av_packet_free) &&
           ORV_RESOLVE(avcodec_send_packet) && ORV_RESOLVE(avcodec_receive_frame) &&
           ORV_RESOLVE(avcodec_alloc_context3) && ORV_RESOLVE(avcodec_open2) && ORV_RESOLVE(avcodec_close) &&
           ORV_RESOLVE(avcodec_find_decoder) && ORV_RESOLVE(avcodec_find_decoder_by_name) &&
           ORV_RESOLVE(avcodec_free_context);
}

bool resolveSwscale(Poco::SharedLibrary& library, const std::string& path) {
    return ORV_RESOLVE(sws_scale) && ORV_RESOLVE(sws_getContext) && ORV_RESOLVE(sws_freeContext);
}

#undef ORV_RESOLVE

// Resolves one library's entries from its chosen path (loader mutex held).
bool loadSymbols(Library which) {
    if (libraryLoaded[which].load(std::memory_order_acquire)) return true;
    const std::string& path = chosenPath[which];
    // Nothing chosen yet: an empty path would make the system loader answer
    // with the program itself.
    if (path.empty()) return false;
    try {
        Poco::SharedLibrary library(path);
        if (!majorMatchesBuild(which, library, path)) return false;
        const bool resolved = which == AVUTIL    ? resolveAvutil(library, path)
                              : which == AVCODEC ? resolveAvcodec(library, path)
                                                 : resolveSwscale(library, path);
        if (!resolved) return false;
    } catch (const Poco::LibraryLoadException& e) {
        if (which == AVUTIL)
            logError(e.displayText() + " '" + systemErrorText(errno) + "'");
        else
            logError(e.displayText());
        return false;
    } catch (...) {
        const std::string text = "Can't load '" + path + "'";
        if (which == SWSCALE)
            loaderDebug(text);
        else
            logError(text);
        return false;
    }
    loaderDebug("Loaded '" + path + "'");
    // FFmpeg's own log output stays silent for the rest of the process.
    if (which == AVUTIL) table.av_log_set_level(AV_LOG_QUIET);
    libraryLoaded[which].store(true, std::memory_order_release);
    return true;
}

// Searches, opens and resolves one library (loader mutex held).
bool loadLibrary(Library which) {
    if (libraryLoaded[which].load(std::memory_order_acquire)) return true;
    const LibAvLibraryFiles& files = libraryFiles[which];
    std::string& path = chosenPath[which];
    if (which == AVUTIL && avutilUnversionedRefused) return false;

    loaderTrace("Trying to load '" + files.shortName + "'");
    // libavcodec's lines say "load" where the other two say "find".
    const std::string missing = which == AVCODEC ? "Can't load '" : "Can't find '";

    // The versioned names to try: every column until one library has
    // loaded, then only that library's release.
    std::vector<size_t> columns;
    for (size_t i = 0; i < files.versionedNames.size(); ++i)
        if (chosenRelease < 0 || static_cast<size_t>(chosenRelease) == i) columns.push_back(i);
    int openedColumn = -1;

    bool opened = false;
    configLibAvDirectory.firstUse();
    std::string directory = configLibAvDirectory.getValue();
    if (!directory.empty() && directory.front() != '/') {
        // A relative directory would be taken from wherever the client was
        // started; it is searched as if none were set.
        if (directory != refusedDirectory)
            logWarning("Ignoring 'Client.LibAvDirectory' '" + directory + "': not an absolute directory");
        refusedDirectory = directory;
        directory.clear();
    }
    if (!directory.empty()) {
        for (size_t i : columns) {
            path = directory + "/" + files.versionedNames[i];
            if ((opened = openLibrary(path))) {
                openedColumn = static_cast<int>(i);
                break;
            }
            loaderDebug(missing + path + "', trying default");
        }
    }
    for (size_t i : columns) {
        if (opened) break;
        path = files.versionedNames[i];
        if ((opened = openLibrary(path))) openedColumn = static_cast<int>(i);
    }
    // The last resort is the program's own directory, never the working
    // directory: whoever controls where the client starts must not be able to
    // hand it code to load.
    const std::string programDirectory = applicationPath;
    for (size_t i : columns) {
        if (opened || programDirectory.empty()) break;
        path = programDirectory + files.versionedNames[i];
        if ((opened = openLibrary(path)))
            openedColumn = static_cast<int>(i);
        else
            loaderDebug(missing + path + "'");
    }
    // The unversioned names say nothing of their release: the library is
    // asked, and taken only when it matches the release already chosen.
    ReleaseCheck unversioned = ReleaseCheck::NotFound;
    if (!opened) {
        path = files.unversionedName;
        unversioned = openUnversioned(which, files, path, openedColumn);
    }
    if (!opened && unversioned == ReleaseCheck::NotFound && !programDirectory.empty()) {
        path = programDirectory + files.unversionedName;
        unversioned = openUnversioned(which, files, path, openedColumn);
        if (unversioned == ReleaseCheck::NotFound && which != AVCODEC) loaderDebug(missing + path + "'");
    }
    if (!opened && unversioned == ReleaseCheck::NotFound) {
        if (which == AVUTIL)
            logWarning("Failed to load 'avutil' library");
        else
            logWarning("Can't load '" + path + "', no libav support");
        return false;
    }
    if (unversioned == ReleaseCheck::Refused) return false;
    if (unversioned == ReleaseCheck::NoVersion) {
        logWarning("Can't load symbols from '" + path + "', no libav support");
        if (which == AVUTIL && path == files.unversionedName) avutilUnversionedRefused = true;
        return false;
    }

    if (!loadSymbols(which)) {
        logWarning("Can't load symbols from '" + path + "', no libav support");
        // Only a file that opened is refused for good; one that was not found
        // is looked for again on the next call.
        if (which == AVUTIL && path == files.unversionedName) avutilUnversionedRefused = true;
        return false;
    }
    if (chosenRelease < 0) chosenRelease = openedColumn;
    return true;
}

}  // namespace

const LibAvFunctions& libAv() { return table; }

bool loadLibAv() {
    if (allLoaded.load(std::memory_order_acquire)) return true;
    OrvScopedLock lock(&loaderMutex);
    if (allLoaded.load(std::memory_order_acquire)) return true;
    if (loadAvutil() && loadAvcodec() && loadSwscale()) allLoaded.store(true, std::memory_order_release);
    return allLoaded.load(std::memory_order_acquire);
}

bool loadAvutil() {
    OrvScopedLock lock(&loaderMutex);
    return loadLibrary(AVUTIL);
}

bool loadAvcodec() {
    OrvScopedLock lock(&loaderMutex);
    return loadLibrary(AVCODEC);
}

bool loadSwscale() {
    if (isSwscaleLoaded()) return true;
    OrvScopedLock lock(&loaderMutex);
    return loadLibrary(SWSCALE);
}

bool loadAvutilSymbols() {
    OrvScopedLock lock(&loaderMutex);
    return loadSymbols(AVUTIL);
}

bool loadAvcodecSymbols() {
    OrvScopedLock lock(&loaderMutex);
    return loadSymbols(AVCODEC);
}

bool loadSwscaleSymbols() {
    OrvScopedLock lock(&loaderMutex);
    return loadSymbols(SWSCALE);
}

bool isAvutilLoaded() { return libraryLoaded[AVUTIL].load(std::memory_order_acquire); }
bool isAvcodecLoaded() { return libraryLoaded[AVCODEC].load(std::memory_order_acquire); }
bool isSwscaleLoaded() { return libraryLoaded[SWSCALE].load(std::memory_order_acquire); }

std::vector<LibAvLibraryFiles> libAvLibraryFiles() {
    OrvScopedLock lock(&loaderMutex);
    return libraryFiles;
}

void setLibAvLibraryFiles(const std::vector<LibAvLibraryFiles>& files) {
    if (files.size() != LIBRARY_COUNT) return;
    OrvScopedLock lock(&loaderMutex);
    libraryFiles = files;
}

}  // namespace orv
