// The render window's shader programs: which are built in which mode, and
// replacement shader files that are missing, too large, wrong or incomplete.

#include "support/CapturingLogger.h"
#include "support/GlTestSupport.h"
#include "support/TempDir.h"

#include "client/gl/ClientGLShaders.h"
#include "client/gl/ClientGLWidget.h"
#include "common/config/ClientSettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace orv::test {
namespace {

// The entries exist once the program runs (not during static initialisation).
std::vector<ConfigFilePathValue*> shaderEntries() {
    return {&configVShaderNV12,    &configFShaderNV12,    &configVShaderYUV420p, &configFShaderYUV420p,
            &configVShaderYUV444p, &configFShaderYUV444p, &configVShaderRGBp,    &configFShaderRGBp,
            &configVShaderRGB,     &configFShaderRGB};
}

class ShaderTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        for (ConfigFilePathValue* entry : shaderEntries()) entry->setValue("");
        configOpenGLRenderMode.setValue("normal");
        configHwColorConversion.setValue(true);
    }
    // A shown window whose programs are built.
    std::unique_ptr<ClientGLWidget> readyWindow() {
        auto window = std::make_unique<ClientGLWidget>(false);
        EXPECT_TRUE(showReady(*window, 24, 16));
        return window;
    }
    TempDir dir;
};

TEST_F(ShaderTest, BuiltInSourcesAreTheKnownTexts) {
    EXPECT_EQ(208u, std::strlen(kVertexShaderSource));
    EXPECT_EQ(728u, std::strlen(kNv12FragmentSource));
    EXPECT_EQ(755u, std::strlen(kPlanarYuvFragmentSource));
    EXPECT_EQ(340u, std::strlen(kGbrpFragmentSource));
    EXPECT_EQ(140u, std::strlen(kRgbFragmentSource));
}

TEST_F(ShaderTest, FormatsReportedPerModeAndColourConversionSetting) {
    const struct {
        const char* mode;
        bool hw;
        bool planar;  // 0, 6, 30 and 160 supported
        bool rgbProgram;
    } cases[] = {
        {"normal", true, true, true},
        {"quads", true, true, false},
        {"normal", false, false, true},
        {"quads", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.hw ? " hw" : " no hw"));
        configOpenGLRenderMode.setValue(c.mode);
        configHwColorConversion.setValue(c.hw);
        auto window = readyWindow();
        EXPECT_EQ(std::string(c.mode) == "quads", window->isQuadsMode());
        EXPECT_TRUE(window->supportsFormat(125));
        for (const int32_t code : {0, 6, 30, 160}) EXPECT_EQ(c.planar, window->supportsFormat(code)) << code;
        for (const int32_t code : {147, 210, 1}) EXPECT_FALSE(window->supportsFormat(code)) << code;
        EXPECT_EQ(c.rgbProgram, window->shaderGroup(SHADER_RGB).loaded.load());
    }
}

TEST_F(ShaderTest, BuiltInStagesAreLoggedAndDestroyingUnloadsEveryGroup) {
    CapturingLogger log("trace");
    auto window = readyWindow();
    const std::string name = window->name();
    EXPECT_EQ(10, log.count(name + ": Using build-in vertex shader") +
                      log.count(name + ": Using build-in fragment shader"));
    EXPECT_TRUE(log.has(name + ": YUV420p shader program compiled"));
    EXPECT_TRUE(log.has("Loaded NV12 shaders"));
    window.reset();
    for (const char* line : {"Unloading RGB shaders", "Unloading RGBp shaders", "Unloading NV12 shaders"})
        EXPECT_TRUE(log.has(line)) << line;
    EXPECT_TRUE(log.has(name + ": Done unloading shaders"));
}

TEST_F(ShaderTest, MissingFileFallsBackToTheBuiltInShader) {
    CapturingLogger log("trace");
    const std::string missing = dir.file("missing.frag");
    configFShaderNV12.setValue(missing);
    configVShaderRGB.setValue(dir.path() + "/");  // a directory path names no file
    auto window = readyWindow();
    EXPECT_TRUE(window->supportsFormat(30));
    EXPECT_TRUE(window->shaderGroup(SHADER_RGB).loaded.load());
    EXPECT_TRUE(log.has(window->name() + ": Can't read '" + missing + "'"));
    EXPECT_TRUE(log.has(window->name() + ": Defaulting to build-in fragment shader"));
    EXPECT_FALSE(log.contains(": Loading vertex shader code from"));
}

TEST_F(ShaderTest, ReplacementFilesCompileOrFailOnlyTheirOwnGroup) {
    CapturingLogger log("trace");
    // A YUV444p fragment shader read from a file, that draws everything green.
    const std::string green = dir.file("green.frag");
    ASSERT_TRUE(writeWholeFile(green,
        "#version 100\nuniform sampler2D texture0;\nuniform sampler2D texture1;\n"
        "uniform sampler2D texture2;\nvarying mediump vec2 texcoord;\nvoid main()\n{\n"
        "    mediump float all = texture2D(texture0, texcoord).r + texture2D(texture1, texcoord).r +\n"
        "        texture2D(texture2, texcoord).r;\n"
        "    gl_FragColor = vec4(0.0, min(1.0, 1.0 + all), 0.0, 1.0);\n}\n"));
    configFShaderYUV444p.setValue(green);
    // A YUV420p shader that never reads texture2: the linker drops that uniform.
    const std::string twoPlanes = dir.file("two.frag");
    ASSERT_TRUE(writeWholeFile(twoPlanes,
        "#version 100\nuniform sampler2D texture0;\nuniform sampler2D texture1;\n"
        "varying mediump vec2 texcoord;\nvoid main()\n{\n"
        "    gl_FragColor = texture2D(texture0, texcoord) + texture2D(texture1, texcoord);\n}\n"));
    configFShaderYUV420p.setValue(twoPlanes);
    // A GBRP shader that does not compile.
    const std::string broken = dir.file("broken.frag");
    ASSERT_TRUE(writeWholeFile(broken, "#version 100\nvoid main() { this is not GLSL }\n"));
    configFShaderRGBp.setValue(broken);

    auto window = readyWindow();
    const std::string name = window->name();
    EXPECT_TRUE(window->supportsFormat(6));
    EXPECT_FALSE(window->supportsFormat(0));
    EXPECT_TRUE(log.has(name + ": Error assigning uniform of 'texture2' to yuv420p shader program"));
    EXPECT_FALSE(window->supportsFormat(160));
    EXPECT_TRUE(log.has(name + ": fragment shader not compiled"));
    const auto reasons = log.matching(name + ": Reason '");
    ASSERT_EQ(1u, reasons.size());
    EXPECT_GT(reasons[0].size(), (name + ": Reason ''").size());  // the driver's log
    const ShaderGroup& gbrp = window->shaderGroup(SHADER_RGBP);
    EXPECT_EQ(0u, gbrp.program);
    EXPECT_EQ(0u, gbrp.fragmentShader);
    EXPECT_TRUE(window->supportsFormat(30));  // the others are unaffected

    // The file's shader is the one that draws.
    DecodedVideoFrame* frame = static_cast<DecodedVideoFrame*>(
        DecodedFrameAllocator::instance().allocFrame(COLOR_FORMAT_YUV444P, 24, 16));
    fillSolidYuv(*frame, 235, 128, 128);
    window->renderFrame(frame);
    EXPECT_TRUE(near(window->grabFramebuffer().pixel(5, 5), {0, 255, 0}, 1));
    window->deactivate();
}

TEST_F(ShaderTest, OversizedFileIsCutToTheBufferAndStillCompiles) {
    CapturingLogger log("notice");
    std::string text = kRgbFragmentSource;
    text.resize(static_cast<std::size_t>(SHADER_FILE_BUFFER_BYTES) + 100, ' ');
    const std::string big = dir.file("big.frag");
    ASSERT_TRUE(writeWholeFile(big, text));
    configFShaderRGB.setValue(big);
    auto window = readyWindow();
    EXPECT_TRUE(log.has(window->name() + ": File size of '" + big +
                        "' properly too large, read 10485760 bytes"));
    EXPECT_TRUE(window->shaderGroup(SHADER_RGB).loaded.load());
}

}  // namespace
}  // namespace orv::test

int main(int argc, char** argv) { return orv::test::runGlTests(argc, argv); }
