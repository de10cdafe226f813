#include "client/gl/ClientGLShaders.h"

#include "common/config/ClientSettings.h"

const char* const kVertexShaderSource =
    "#version 100\n\nattribute mediump vec2 position;\nvarying mediump vec2 texcoord;\n\n"
    "void main()\n{\n    texcoord = position * vec2(0.5, -0.5) + vec2(0.5);\n"
    "    gl_Position = vec4(position.x, position.y, 0.0, 1.0);\n}\n";

const char* const kNv12FragmentSource =
    "#version 100\n\nuniform sampler2D texture0;\nuniform sampler2D texture1;\n\n"
    "varying mediump vec2 texcoord;\n\nvoid main()\n{\n    mediump float y, u, v;\n"
    "    mediump vec3 rgb;\n    y = texture2D(texture0, texcoord).r;\n"
    "    u = texture2D(texture1, texcoord).r - 0.5;\n"
    "    v = texture2D(texture1, texcoord).g - 0.5;\n\n    y = 1.1643 * (y + -0.0625);\n\n"
    "    rgb.r = y               + 1.5958 * v;\n"
    "    rgb.g = y + -0.39173 * u      +  -0.81290 * v;\n    rgb.b = y + 2.017 * u;\n\n"
    "    if (rgb.r > 1.0)\n     rgb.r = 1.0;\n    if (rgb.b > 1.0)\n     rgb.b = 1.0;\n"
    "    if (rgb.g > 1.0)\n     rgb.g = 1.0;\n    if (rgb.r < 0.0)\n     rgb.r = 0.0;\n"
    "    if (rgb.b < 0.0)\n     rgb.b = 0.0;\n    if (rgb.g < 0.0)\n     rgb.g = 0.0;\n\n"
    "    gl_FragColor = vec4(rgb, 1.0);\n}\n";

const char* const kPlanarYuvFragmentSource =
    "#version 100\n\nuniform sampler2D texture0;\nuniform sampler2D texture1;\n"
    "uniform sampler2D texture2;\n\nvarying mediump vec2 texcoord;\n\nvoid main()\n{\n"
    "    mediump float y, u, v;\n    mediump vec3 rgb;\n"
    "    y = texture2D(texture0, texcoord).r;\n    u = texture2D(texture1, texcoord).r - 0.5;\n"
    "    v = texture2D(texture2, texcoord).r - 0.5;\n\n    y = 1.1643 * (y + -0.0625);\n\n"
    "    rgb.r = y               + 1.5958 * v;\n"
    "    rgb.g = y + -0.39173 * u      + -0.81290 * v;\n    rgb.b = y + 2.017 * u;\n\n"
    "    if (rgb.r > 1.0)\n     rgb.r = 1.0;\n    if (rgb.b > 1.0)\n     rgb.b = 1.0;\n"
    "    if (rgb.g > 1.0)\n     rgb.g = 1.0;\n    if (rgb.r < 0.0)\n     rgb.r = 0.0;\n"
    "    if (rgb.b < 0.0)\n     rgb.b = 0.0;\n    if (rgb.g < 0.0)\n     rgb.g = 0.0;\n\n"
    "    gl_FragColor = vec4(rgb, 1.0);\n}\n";

const char* const kGbrpFragmentSource =
    "#version 100\n\nuniform sampler2D texture0;\nuniform sampler2D texture1;\n"
    "uniform sampler2D texture2;\n\nvarying mediump vec2 texcoord;\n\nvoid main()\n{\n"
    "    mediump vec3 rgb;\n    rgb.g = texture2D(texture0, texcoord).r;\n"
    "    rgb.b = texture2D(texture1, texcoord).r;\n    rgb.r = texture2D(texture2, texcoord).r;\n\n"
    "    gl_FragColor = vec4(rgb, 1.0);\n}\n";

const char* const kRgbFragmentSource =
    "#version 100\n\nuniform sampler2D texture0;\nvarying mediump vec2 texcoord;\n\n"
    "void main()\n{\n    gl_FragColor = texture2D(texture0, texcoord);\n}\n";

const char* const kSamplerNames[3] = {"texture0", "texture1", "texture2"};

namespace {

orv::ConfigFilePathValue& vNv12() { return orv::configVShaderNV12; }
orv::ConfigFilePathValue& fNv12() { return orv::configFShaderNV12; }
orv::ConfigFilePathValue& vYuv420p() { return orv::configVShaderYUV420p; }
orv::ConfigFilePathValue& fYuv420p() { return orv::configFShaderYUV420p; }
orv::ConfigFilePathValue& vYuv444p() { return orv::configVShaderYUV444p; }
orv::ConfigFilePathValue& fYuv444p() { return orv::configFShaderYUV444p; }
orv::ConfigFilePathValue& vRgbp() { return orv::configVShaderRGBp; }
orv::ConfigFilePathValue& fRgbp() { return orv::configFShaderRGBp; }
orv::ConfigFilePathValue& vRgb() { return orv::configVShaderRGB; }
orv::ConfigFilePathValue& fRgb() { return orv::configFShaderRGB; }

const ShaderGroupSpec kGroups[SHADER_KIND_COUNT] = {
    {2, kNv12FragmentSource, vNv12, fNv12, ": Programming OpenGL NV12 shaders",
     ": Reprogramming OpenGL NV12 shaders", ": Can't create OpenGL program object",
     ": NV12 shader program not compiled", ": NV12 shader program compiled", SHADER_LOG_TRACE,
     "' to NV12 shader program", "' to NV12 shader program '", "Unloading NV12 shaders"},
    {3, kPlanarYuvFragmentSource, vYuv420p, fYuv420p, ": Programming OpenGL YUV420p shaders",
     ": Reprogramming OpenGL YUV420p shaders", ": Can't create OpenGL YUV420p program object",
     ": YUV420p shader program not compiled", ": YUV420p shader program compiled",
     SHADER_LOG_DEBUG, "' to yuv420p shader program", "' to yuv420p shader program '", nullptr},
    {3, kPlanarYuvFragmentSource, vYuv444p, fYuv444p, ": Programming OpenGL YUV444p shaders",
     ": Reprogramming OpenGL YUV444p shaders", ": Can't create OpenGL YUV444p program object",
     ": YUV444p shader program not compiled", ": YUV444p shader program compiled",
     SHADER_LOG_TRACE, "' to yuv444p shader program", "' to yuv444p shader program '", nullptr},
    {3, kGbrpFragmentSource, vRgbp, fRgbp, ": Programming OpenGL RGBp shader",
     ": Reprogramming OpenGL RGBp shader", ": Can't create OpenGL program object",
     ": RGBp shader program not compiled", ": RGBp shader program compiled", SHADER_LOG_DEBUG,
     "' to shader program", "' to shader program '", "Unloading RGBp shaders"},
    {1, kRgbFragmentSource, vRgb, fRgb, ": Programming OpenGL shader",
     ": Reprogramming OpenGL shader", ": Can't create OpenGL program object",
     ": RGB shader program not compiled", ": RGB shader program compiled", SHADER_LOG_TRACE,
     "' to shader program", "' to shader program '", "Unloading RGB shaders"},
};

}  // namespace

const ShaderGroupSpec& shaderGroupSpec(ShaderKind kind) { return kGroups[kind]; }
