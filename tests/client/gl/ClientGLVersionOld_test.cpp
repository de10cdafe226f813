// The version probe where the driver offers only OpenGL 2.0 (Mesa told to
// report that before the program's first context).

#include "support/CapturingLogger.h"
#include "support/GlTestSupport.h"

#include "client/gl/ClientGLVersion.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace orv::test {
namespace {

TEST(ClientGLVersionOld, OpenGL20IsRefusedAndNamedInTheWarning) {
    CapturingLogger log("debug");
    EXPECT_FALSE(checkOpenGLVersion());
    EXPECT_EQ(2, glVersionMajor);
    EXPECT_EQ(0, glVersionMinor);
    EXPECT_EQ(0u, glVersionText.rfind("2.0", 0)) << glVersionText;
    EXPECT_TRUE(log.has("OpenGL Version: 2.0"));
    EXPECT_NE(std::string::npos, openGLWarningText().find("Found OpenGL version '2.0'."));
}

}  // namespace
}  // namespace orv::test

int main(int argc, char** argv) {
    setenv("MESA_GL_VERSION_OVERRIDE", "2.0", 1);
    return orv::test::runGlTests(argc, argv);
}
