// The main of the browser test programs: one QApplication for the run, made
// after the product's URL scheme is registered, with the engine's
// environment (no sandbox as root, no GPU) and a home directory of its own,
// so parallel programs never share a browser profile on disk.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>

#include "client/web/ClientProtocolHandler.h"
#include "support/TempDir.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "The browser tests need an X display (DISPLAY is not set).\n");
        return 1;
    }
    if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
    orv::test::TempDir home;
    setenv("HOME", home.path().c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    createClientProtocolHandler();
    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
