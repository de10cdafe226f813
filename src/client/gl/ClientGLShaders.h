#pragma once

// The shader programs of the render window, as data: one row per program
// group (the colour formats it serves, its sampler uniforms, its built-in
// sources, its configuration entries and its log texts), so that one loader
// builds all five.
//
// All built-in shaders are GLSL ES 1.00 ("#version 100"); one vertex shader
// serves every program. It places the vertex attribute `position` (bound to
// index 0) at (x, y) and derives the texture coordinate so that the first row
// of every texture shows at the top. The YUV and NV12 fragment shaders apply
// the limited-range BT.601 conversion and clamp to [0, 1].
//
// Threading: the tables are constant. A ShaderGroup is written by its
// window's GUI thread only; its `loaded` flag is read by any thread.

#include <QOpenGLFunctions_2_0>

#include <atomic>

namespace orv {
class ConfigFilePathValue;
}

enum ShaderKind : int {
    SHADER_NV12 = 0,
    SHADER_YUV420P = 1,
    SHADER_YUV444P = 2,
    SHADER_RGBP = 3,
    SHADER_RGB = 4,
    SHADER_KIND_COUNT = 5,
};

// One program with its two shaders and sampler locations. All names 0 and
// `loaded` false while unloaded; `loaded` is set only once the program linked
// and every sampler was found.
struct ShaderGroup {
    GLuint program = 0;
    GLuint fragmentShader = 0;
    GLuint vertexShader = 0;
    GLint samplers[3] = {0, 0, 0};
    std::atomic<bool> loaded{false};
};

// Log level of a line named by the table.
enum ShaderLogLevel : int { SHADER_LOG_TRACE = 0, SHADER_LOG_DEBUG = 1 };

struct ShaderGroupSpec {
    int samplerCount;
    const char* fragmentSource;
    orv::ConfigFilePathValue& (*vertexEntry)();
    orv::ConfigFilePathValue& (*fragmentEntry)();
    const char* programmingText;    // trace
    const char* reprogrammingText;  // debug
    const char* programFailureText; // critical
    const char* linkFailureText;    // critical
    const char* linkText;
    ShaderLogLevel linkTextLevel;
    const char* uniformFailureText;
    const char* uniformText;
    const char* unloadText;         // trace, without the window's name; null: none
};

// The built-in sources.
extern const char* const kVertexShaderSource;
extern const char* const kNv12FragmentSource;
extern const char* const kPlanarYuvFragmentSource;
extern const char* const kGbrpFragmentSource;
extern const char* const kRgbFragmentSource;

// The sampler uniforms, sampler k reading texture unit k.
extern const char* const kSamplerNames[3];

// The row of a group.
const ShaderGroupSpec& shaderGroupSpec(ShaderKind kind);

// Largest shader file read, in bytes; one byte of it is kept for the NUL.
constexpr long SHADER_FILE_BUFFER_BYTES = 10L * 1024 * 1024;
