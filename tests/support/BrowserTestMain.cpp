// The main of the browser test programs: one QApplication for the run, made
// after the product's URL scheme is registered, with the engine's
// environment (no sandbox as root, no GPU) and a home directory of its own,
// so parallel programs never share a browser profile on disk.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>

#include "client/web/ClientProtocolHandler.h"
#include "support/TempDir.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define ORV_BROWSER_LEAK_CHECK 1
// Allocations that the system's libraries keep for the life of the process
// and never free (the browser engine, D-Bus, fontconfig, udev): not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt5WebEngineCore.so\n"
           "leak:libdbus-1.so\n"
           "leak:libfontconfig.so\n"
           "leak:libudev.so\n";
}
#endif

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "The browser tests need an X display (DISPLAY is not set).\n");
        return 1;
    }
    if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
    std::optional<orv::test::TempDir> home(std::in_place);
    setenv("HOME", home->path().c_str(), 1);
    // The engine's profile, cache and settings go under that home alone.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) unsetenv(name);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    createClientProtocolHandler();
    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
#ifdef ORV_BROWSER_LEAK_CHECK
        // The leak check runs while the libraries loaded at run time are
        // still there to name; the one at exit would find their allocations
        // again after they were unloaded, without a name to tell them apart.
        if (__lsan_do_recoverable_leak_check() != 0 && result == 0) result = 1;
#endif
    }
#ifdef ORV_BROWSER_LEAK_CHECK
    home.reset();
    std::fflush(nullptr);
    _exit(result);
#endif
    return result;
}
