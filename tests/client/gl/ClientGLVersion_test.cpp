// The OpenGL version probe and its warning box, on this machine's Mesa.

#include "support/CapturingLogger.h"
#include "support/GlTestSupport.h"

#include "client/gl/ClientGLVersion.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <string>

namespace orv::test {
namespace {

TEST(ClientGLVersion, VersionTextsAreReadByTheirLeadingNumbers) {
    const struct {
        const char* text;
        bool read;
        int major, minor;
    } cases[] = {
        {"2.1 Mesa 9.0.1", true, 2, 1},
        {"2.0 Mesa 7.0", true, 2, 0},
        {"4.5 (Compatibility Profile) Mesa 22.3.6", true, 4, 5},
        {"2.1.2 NVIDIA 304.137", true, 2, 1},  // a release number after the minor
        {"3.0.1-beta vendor", true, 3, 0},
        {"2.1", false, 0, 0},                  // no blank: not read
        {"21 Mesa", false, 0, 0},              // no "."
        {"x.y Mesa", false, 0, 0},             // no numbers
        {". Mesa", false, 0, 0},
        {"99999999999999.1 big", false, 0, 0}, // beyond int: unknown, no exception
        {"", false, 0, 0},
    };
    for (const auto& c : cases) {
        int major = -1;
        int minor = -1;
        EXPECT_EQ(c.read, readOpenGLVersionText(c.text, major, minor)) << c.text;
        EXPECT_EQ(c.major, major) << c.text;
        EXPECT_EQ(c.minor, minor) << c.text;
    }
}

TEST(ClientGLVersion, ProbeFindsTheContextsVersion) {
    CapturingLogger log("debug");
    EXPECT_TRUE(checkOpenGLVersion());
    EXPECT_GE(glVersionMajor, 3);  // llvmpipe: 4.5 compatibility
    EXPECT_TRUE(log.has("OpenGL Version: " + std::to_string(glVersionMajor) + "." +
                        std::to_string(glVersionMinor)));
    EXPECT_TRUE(log.has("Found OpenGL version string '" + glVersionText + "'."));
    EXPECT_FALSE(glVersionText.empty());
}

TEST(ClientGLVersion, WarningTextAndItsButtons) {
    glVersionMajor = 2;
    glVersionMinor = 0;
    EXPECT_EQ(
        "OpenGL version 2.1 is required for optimal graphics performance.  Found OpenGL version "
        "'2.0'.\n\nYou may continue without OpenGL support, but performance will suffer.  If you "
        "are running on a virtual machine, make sure video hardware acceleration is turned on.\n\n",
        openGLWarningText());
    glVersionMajor = 0;
    EXPECT_NE(std::string::npos, openGLWarningText().find("Found OpenGL version earlier than 2.1.\n\n"));

    // Enter at once chooses the default button, Abort; Proceed goes on.
    for (const bool proceed : {false, true}) {
        QStringList buttons;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(nullptr, box);
            EXPECT_EQ("Can't use OpenGL for graphics", box->windowTitle());
            for (QAbstractButton* b : box->buttons()) buttons << b->text();
            EXPECT_EQ("Abort", box->defaultButton()->text());
            if (proceed) {
                for (QAbstractButton* b : box->buttons())
                    if (b->text() == "Proceed without OpenGL support") b->click();
            } else {
                box->defaultButton()->click();
            }
        });
        EXPECT_EQ(proceed, showOpenGLWarning());
        EXPECT_EQ(2, buttons.size());
        EXPECT_TRUE(buttons.contains("Proceed without OpenGL support"));
    }
}

}  // namespace
}  // namespace orv::test

int main(int argc, char** argv) { return orv::test::runGlTests(argc, argv); }
