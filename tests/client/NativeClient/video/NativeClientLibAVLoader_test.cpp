// The FFmpeg loader against this machine's libraries, and its failure paths
// with search tables that point at files which do not exist or lack
// FFmpeg's functions. The loader's state lasts for the process, so every
// case that loads runs in a forked child of its own and this process never
// loads anything.

#include "client/NativeClient/video/NativeClientLibAVLoader.h"

#include "common/system/OrvExecutables.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/CapturingLogger.h"
#include "support/TempDir.h"
#include "common/config/ConfigCookies.h"

namespace orv {
namespace {

// Runs body in a forked child and expects it to pass; the child's failures
// are printed by the test framework in the child.
void inFreshProcess(const std::function<void()>& body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_NE(-1, pid);
    if (pid == 0) {
        body();
        std::fflush(nullptr);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(0, WEXITSTATUS(status)) << "the child's failures are printed above";
}

// All 25 entries with their names, in table order.
std::vector<std::pair<const char*, const void*>> entries() {
    const LibAvFunctions& t = libAv();
#define ORV_ENTRY(fn) {#fn, reinterpret_cast<const void*>(t.fn)}
    return {ORV_ENTRY(sws_scale), ORV_ENTRY(sws_getContext), ORV_ENTRY(sws_freeContext),
            ORV_ENTRY(av_dict_set), ORV_ENTRY(av_frame_alloc), ORV_ENTRY(av_malloc),
            ORV_ENTRY(av_frame_free), ORV_ENTRY(av_frame_unref), ORV_ENTRY(av_image_alloc),
            ORV_ENTRY(av_freep), ORV_ENTRY(av_image_get_buffer_size), ORV_ENTRY(av_log_set_callback),
            ORV_ENTRY(av_log_set_level), ORV_ENTRY(av_image_fill_arrays), ORV_ENTRY(av_init_packet),
            ORV_ENTRY(av_packet_alloc), ORV_ENTRY(av_packet_free), ORV_ENTRY(avcodec_send_packet),
            ORV_ENTRY(avcodec_receive_frame), ORV_ENTRY(avcodec_alloc_context3), ORV_ENTRY(avcodec_open2),
            ORV_ENTRY(avcodec_close), ORV_ENTRY(avcodec_find_decoder),
            ORV_ENTRY(avcodec_find_decoder_by_name), ORV_ENTRY(avcodec_free_context)};
#undef ORV_ENTRY
}

// Entries 0-2 are libswscale's, 3-13 libavutil's, 14-24 libavcodec's.
int countSet(size_t first, size_t end) {
    const auto all = entries();
    int n = 0;
    for (size_t i = first; i < end; ++i) n += all[i].second != nullptr;
    return n;
}

// The search table with one library's row replaced.
void replaceRow(int library, const LibAvLibraryFiles& row) {
    std::vector<LibAvLibraryFiles> files = libAvLibraryFiles();
    files[library] = row;
    setLibAvLibraryFiles(files);
}

const LibAvLibraryFiles absentAvutil{"libavutil", {"libavutil-absent.so.1"}, "libavutil-absent.so"};
const LibAvLibraryFiles absentSwscale{"libswscale", {"libswscale-absent.so.1"}, "libswscale-absent.so"};

TEST(LibAvLoader, DefaultSearchTableTriesTheNewestNamesFirst) {
    const auto files = libAvLibraryFiles();
    ASSERT_EQ(3u, files.size());
    const std::vector<std::string> want[] = {{"libavutil.so.59", "libavutil.so.57"},
                                             {"libavcodec.so.61", "libavcodec.so.59"},
                                             {"libswscale.so.8", "libswscale.so.6"}};
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(want[i], files[i].versionedNames);
    EXPECT_EQ("libavcodec.so", files[1].unversionedName);
}

TEST(LibAvLoader, LoadsThisMachinesLibrariesOnceAndSilencesFFmpeg) {
    inFreshProcess([] {
        test::CapturingLogger log("debug");
        ASSERT_TRUE(loadLibAv()) << log.text();
        EXPECT_TRUE(isAvutilLoaded());
        EXPECT_TRUE(isAvcodecLoaded());
        EXPECT_TRUE(isSwscaleLoaded());
        const auto first = entries();
        for (const auto& [name, address] : first) EXPECT_NE(nullptr, address) << name;

        // The second call is answered from the flag: no line, same table.
        log.clear();
        EXPECT_TRUE(loadLibAv());
        EXPECT_TRUE(loadSwscale());
        EXPECT_EQ("", log.text());
        EXPECT_EQ(first, entries());

        // The entries work, and FFmpeg's own complaints stay off standard error.
        EXPECT_NE(nullptr, libAv().avcodec_find_decoder_by_name("h264"));
        std::fflush(stderr);
        FILE* captured = std::tmpfile();
        ASSERT_NE(nullptr, captured);
        const int savedStderr = dup(2);
        dup2(fileno(captured), 2);
        SwsContext* invalid = libAv().sws_getContext(0, 0, AV_PIX_FMT_BGRA, 0, 0, AV_PIX_FMT_YUV420P,
                                                     SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
        std::fflush(stderr);
        dup2(savedStderr, 2);
        close(savedStderr);
        EXPECT_EQ(nullptr, invalid);
        EXPECT_EQ(0L, std::ftell(captured)) << "FFmpeg wrote to standard error";
        std::fclose(captured);
    });
}

TEST(LibAvLoader, ConfiguredDirectoryIsTriedFirstThenTheSystemSearch) {
    inFreshProcess([] {
        test::CapturingLogger log("trace");
        ASSERT_TRUE(configLibAvDirectory.setValue("/nonexistent-orv/ff/"));
        ASSERT_TRUE(loadLibAv()) << log.text();
        EXPECT_TRUE(log.has("TT", "Trying to load 'libavutil'")) << log.text();
        // The directory is used unchanged: a trailing "/" doubles.
        EXPECT_TRUE(log.has("DD", "Can't find '/nonexistent-orv/ff//libavutil.so.59', trying default"));
        // The other two try the release that libavutil was found in.
        EXPECT_TRUE(log.contains("Can't load '/nonexistent-orv/ff//libavcodec.so."));
        EXPECT_TRUE(log.contains("Can't find '/nonexistent-orv/ff//libswscale.so."));
        EXPECT_TRUE(log.contains("Loaded 'libavutil.so.")) << log.text();
        EXPECT_TRUE(log.contains("Loaded 'libswscale.so."));
        EXPECT_FALSE(log.contains("./"));
    });
}

TEST(LibAvLoader, ConcurrentFirstCallsLoadOnce) {
    inFreshProcess([] {
        test::CapturingLogger log("debug");
        std::vector<std::thread> threads;
        bool results[8] = {};
        for (bool& result : results) threads.emplace_back([&result] { result = loadLibAv(); });
        for (auto& t : threads) t.join();
        for (bool result : results) EXPECT_TRUE(result);
        int loadedLines = 0;
        for (const auto& line : log.lines()) loadedLines += line.text.rfind("Loaded '", 0) == 0;
        EXPECT_EQ(3, loadedLines) << log.text();
    });
}

TEST(LibAvLoader, MissingLibraryReportsFalseAndLeavesTheTableEmpty) {
    inFreshProcess([] {
        replaceRow(0, absentAvutil);
        // The last resort is the program's directory, not the working directory.
        applicationPath = "/nonexistent-orv/bin/";
        test::CapturingLogger log("trace");
        for (int call = 0; call < 2; ++call) {
            EXPECT_FALSE(loadLibAv());
            // Each call searches again; libavcodec and libswscale are not tried.
            const std::vector<test::CapturedLine> want = {
                {"TT", "Trying to load 'libavutil'"},
                {"DD", "Can't find '/nonexistent-orv/bin/libavutil-absent.so.1'"},
                {"DD", "Can't find '/nonexistent-orv/bin/libavutil-absent.so'"},
                {"WW", "Failed to load 'avutil' library"},
            };
            const auto lines = log.lines();
            ASSERT_EQ(want.size(), lines.size()) << log.text();
            for (size_t i = 0; i < want.size(); ++i) {
                EXPECT_EQ(want[i].tag, lines[i].tag);
                EXPECT_EQ(want[i].text, lines[i].text);
            }
            log.clear();
        }
        EXPECT_FALSE(isAvutilLoaded());
        EXPECT_FALSE(isAvcodecLoaded());
        EXPECT_FALSE(isSwscaleLoaded());
        for (const auto& [name, address] : entries()) EXPECT_EQ(nullptr, address) << name;
        // Nothing chosen for libswscale yet: its resolver opens nothing.
        EXPECT_FALSE(loadSwscaleSymbols());
        EXPECT_EQ("", log.text());
    });
}

TEST(LibAvLoader, MissingLibraryWithoutAProgramDirectoryIsSearchedAgain) {
    // Without a program directory the last path tried is the unversioned name
    // itself; a library that was not found there is still not refused.
    inFreshProcess([] {
        replaceRow(0, absentAvutil);
        applicationPath.clear();
        test::CapturingLogger log("trace");
        for (int call = 0; call < 2; ++call) {
            EXPECT_FALSE(loadLibAv());
            EXPECT_TRUE(log.has("TT", "Trying to load 'libavutil'")) << call << ": " << log.text();
            EXPECT_TRUE(log.has("WW", "Failed to load 'avutil' library")) << call << ": " << log.text();
            log.clear();
        }
        EXPECT_FALSE(isAvutilLoaded());
    });
}

TEST(LibAvLoader, MissingScalerKeepsTheOthersAndIsRetriedAlone) {
    inFreshProcess([] {
        replaceRow(2, absentSwscale);
        applicationPath = "/nonexistent-orv/bin/";
        test::CapturingLogger log("trace");
        EXPECT_FALSE(loadLibAv());
        EXPECT_TRUE(log.has("WW", "Can't load '/nonexistent-orv/bin/libswscale-absent.so', no libav support"))
            << log.text();
        EXPECT_TRUE(isAvutilLoaded());
        EXPECT_TRUE(isAvcodecLoaded());
        EXPECT_FALSE(isSwscaleLoaded());
        EXPECT_EQ(0, countSet(0, 3));
        EXPECT_EQ(11, countSet(3, 14));
        EXPECT_EQ(11, countSet(14, 25));

        log.clear();
        EXPECT_FALSE(loadLibAv());
        EXPECT_FALSE(log.contains("Trying to load 'libavutil'")) << log.text();
        EXPECT_FALSE(log.contains("Trying to load 'libavcodec'"));
        EXPECT_TRUE(log.has("TT", "Trying to load 'libswscale'"));
        EXPECT_FALSE(loadSwscale());
    });
}

TEST(LibAvLoader, LibraryWithoutTheFunctionsIsRefused) {
    // zlib opens fine but has none of FFmpeg's functions.
    inFreshProcess([] {
        replaceRow(2, {"libswscale", {"libz.so.1", "libz.so.1"}, "libz.so"});
        test::CapturingLogger log("debug");
        EXPECT_FALSE(loadLibAv());
        // The version function is looked for before any other.
        EXPECT_TRUE(log.has("EE", "Can't find symbol 'swscale_version' in libz.so.1")) << log.text();
        EXPECT_TRUE(log.has("WW", "Can't load symbols from 'libz.so.1', no libav support"));
        EXPECT_FALSE(isSwscaleLoaded());
        EXPECT_EQ(0, countSet(0, 3));
        // libswscale is searched again on every call.
        log.clear();
        EXPECT_FALSE(loadSwscale());
        EXPECT_TRUE(log.has("EE", "Can't find symbol 'swscale_version' in libz.so.1")) << log.text();
    });
    // An unversioned libavutil that lacked functions is refused at once later on.
    inFreshProcess([] {
        replaceRow(0, {"libavutil", {"libavutil-absent.so.1"}, "libz.so.1"});
        test::CapturingLogger log("trace");
        EXPECT_FALSE(loadLibAv());
        // An unversioned file is asked for its release before anything else.
        EXPECT_TRUE(log.has("EE", "Can't find symbol 'avutil_version' in libz.so.1")) << log.text();
        EXPECT_TRUE(log.has("WW", "Can't load symbols from 'libz.so.1', no libav support"));
        log.clear();
        EXPECT_FALSE(loadLibAv());
        EXPECT_EQ("", log.text());
        for (const auto& [name, address] : entries()) EXPECT_EQ(nullptr, address) << name;
    });
}

TEST(LibAvLoader, LibraryOfAnotherMajorVersionIsRefusedBeforeAnyOtherCall) {
    // A libavutil under the name of the build's release that reports the next
    // major version: the structures it hands out would not have the layout
    // the client reads, so none of its functions may be used.
    inFreshProcess([] {
        test::TempDir dir;
        const std::string built = std::to_string(LIBAVUTIL_VERSION_MAJOR);
        const std::string stubPath = dir.file("libavutil.so." + built);
        {
            std::ifstream in(std::string(ORV_TEST_PROGRAM_DIR) + "/liborv_stub_avutil.so", std::ios::binary);
            std::ofstream out(stubPath, std::ios::binary);
            ASSERT_TRUE(in && out);
            out << in.rdbuf();
        }
        ASSERT_TRUE(configLibAvDirectory.setValue(dir.path()));
        test::CapturingLogger log("trace");
        EXPECT_FALSE(loadLibAv());
        EXPECT_TRUE(log.has("EE", "Can't use '" + stubPath + "': its libavutil major version " +
                                      std::to_string(LIBAVUTIL_VERSION_MAJOR + 1) + " is not " + built +
                                      ", the version the client was built for"))
            << log.text();
        EXPECT_TRUE(log.has("WW", "Can't load symbols from '" + stubPath + "', no libav support"));
        EXPECT_FALSE(log.contains("Can't find symbol")) << log.text();
        EXPECT_FALSE(log.contains("Trying to load 'libavcodec'"));
        EXPECT_FALSE(isAvutilLoaded());
        for (const auto& [name, address] : entries()) EXPECT_EQ(nullptr, address) << name;
    });
}

TEST(LibAvLoader, LibrariesOfTwoReleasesAreNotMixed) {
    inFreshProcess([] {
        // Learn which release of libavutil this machine has.
        const auto defaults = libAvLibraryFiles();
        test::CapturingLogger log("debug");
        ASSERT_TRUE(loadAvutil()) << log.text();
        size_t release = defaults[0].versionedNames.size();
        for (size_t i = 0; i < defaults[0].versionedNames.size(); ++i)
            if (log.has("DD", "Loaded '" + defaults[0].versionedNames[i] + "'")) release = i;
        ASSERT_LT(release, defaults[0].versionedNames.size()) << log.text();

        // libavcodec of that release is missing here; every other release's
        // name stays real, and none of them is taken.
        LibAvLibraryFiles codec = defaults[1];
        codec.versionedNames[release] = "libavcodec-absent.so.1";
        codec.unversionedName = "libavcodec-absent.so";
        replaceRow(1, codec);
        applicationPath = "/nonexistent-orv/bin/";
        log.clear();
        EXPECT_FALSE(loadAvcodec());
        EXPECT_TRUE(log.has("DD", "Can't load '/nonexistent-orv/bin/libavcodec-absent.so.1'")) << log.text();
        for (size_t i = 0; i < codec.versionedNames.size(); ++i)
            if (i != release) {
                EXPECT_FALSE(log.contains(codec.versionedNames[i])) << log.text();
            }
        EXPECT_FALSE(isAvcodecLoaded());
        EXPECT_EQ(0, countSet(14, 25));
    });
}

// This machine's FFmpeg 5.1, found by the system loader.
constexpr const char* kSystemLibDir = "/usr/lib/x86_64-linux-gnu/";

TEST(LibAvLoader, RelativeDirectoryIsIgnoredWithAWarning) {
    // A library planted where a relative directory points from the working
    // directory must not be loaded: here libavutil under the name of the
    // newer release, which would also drag the others off this machine's.
    inFreshProcess([] {
        test::TempDir dir;
        ASSERT_EQ(0, mkdir(dir.file("ff").c_str(), 0755));
        {
            std::ifstream in(std::string(kSystemLibDir) + "libavutil.so.57", std::ios::binary);
            std::ofstream out(dir.file("ff/libavutil.so.59"), std::ios::binary);
            ASSERT_TRUE(in && out);
            out << in.rdbuf();
        }
        ASSERT_EQ(0, chdir(dir.path().c_str()));
        applicationPath = "/nonexistent-orv/bin/";
        ASSERT_TRUE(configLibAvDirectory.setValue("ff"));
        test::CapturingLogger log("trace");
        ASSERT_TRUE(loadLibAv()) << log.text();
        const std::string warning = "Ignoring 'Client.LibAvDirectory' 'ff': not an absolute directory";
        int warnings = 0;
        for (const auto& line : log.lines()) warnings += line.tag == "WW" && line.text == warning;
        EXPECT_EQ(1, warnings) << log.text();  // once, not once per library
        EXPECT_FALSE(log.contains("ff/lib")) << log.text();
        EXPECT_TRUE(log.has("DD", "Loaded 'libavutil.so.57'")) << log.text();
        EXPECT_TRUE(log.has("DD", "Loaded 'libavcodec.so.59'"));
        EXPECT_TRUE(chdir("/") == 0);
    });
}

TEST(LibAvLoader, UnversionedLastResortKeepsToTheChosenRelease) {
    // The search tables name releases that this machine lacks, so the
    // system's libraries are reached only by their unversioned names and
    // their own versions (libavutil 57, libavcodec 59) decide.
    const LibAvLibraryFiles realAvutil{"libavutil", {"libavutil-absent.so.59", "libavutil.so.57"},
                                       "libavutil-absent.so"};
    const struct {
        const char* name;
        LibAvLibraryFiles avutil, avcodec;
        bool loads;
        const char* warning;  // the refusal, "" when none
    } cases[] = {
        {"codec of the release libavutil came from",
         realAvutil,
         {"libavcodec", {"libavcodec-absent.so.61", "libavcodec-absent.so.59"}, "libavcodec.so"},
         true, ""},
        {"codec of another release",
         realAvutil,
         {"libavcodec", {"libavcodec-absent.so.59", "libavcodec-absent.so.60"}, "libavcodec.so"},
         false, "Can't use 'libavcodec.so', its version 59 is not of the FFmpeg release already loaded, "
                "no libav support"},
        {"an unversioned libavutil chooses the release for the others",
         {"libavutil", {"libavutil-absent.so.59", "libavutil-absent.so.57"}, "libavutil.so"},
         {"libavcodec", {"libavcodec.so.59", "libavcodec-absent.so.61"}, "libavcodec-absent.so"},
         false, ""},
        {"libavutil of no known release",
         {"libavutil", {"libavutil-absent.so.59", "libavutil-absent.so.58"}, "libavutil.so"},
         {"libavcodec", {"libavcodec.so.59"}, "libavcodec.so"},
         false, "Can't use 'libavutil.so', its version 57 is of no known FFmpeg release, no libav support"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        inFreshProcess([&c] {
            replaceRow(0, c.avutil);
            replaceRow(1, c.avcodec);
            applicationPath = "/nonexistent-orv/bin/";
            test::CapturingLogger log("debug");
            EXPECT_EQ(c.loads, loadAvutil() && loadAvcodec()) << log.text();
            EXPECT_EQ(c.loads, isAvcodecLoaded());
            if (*c.warning != '\0') {
                EXPECT_TRUE(log.has("WW", c.warning)) << log.text();
            }
            // A refused library sets none of its entries.
            if (!c.loads) {
                EXPECT_EQ(0, countSet(14, 25));
            }
            if (!isAvutilLoaded()) {
                EXPECT_EQ(0, countSet(3, 14));
            }
        });
    }
}

}  // namespace
}  // namespace orv
