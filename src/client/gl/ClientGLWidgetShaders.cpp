// Shader programs of the render window: building, replacing from files and
// unloading the five program groups.

#include "client/gl/ClientGLWidget.h"

#include "common/config/ClientSettings.h"
#include "common/config/ConfigFilePathValue.h"
#include "common/core/OrvLogger.h"
#include "common/system/OrvFileCheck.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
};
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace

bool ClientGLWidget::loadSingleShader(const char* builtinSource, orv::ConfigFilePathValue& entry,
                                      GLuint& shaderOut, bool isVertex, GLuint program) {
    const std::string stage = isVertex ? "vertex" : "fragment";
    const std::string prefix = name();
    std::unique_ptr<char, FreeDeleter> buffer;
    std::unique_ptr<FILE, FileCloser> file;
    const char* source = builtinSource;

    if (entry.getFileName().empty()) {
        if (builtinSource == nullptr) {
            ORV_LOG_DEBUG(prefix + ": No " + stage + " shader used");
            return true;
        }
        ORV_LOG_TRACE(prefix + ": Using build-in " + stage + " shader");
    } else {
        const std::string path = entry.get();
        orv::logNotice(prefix + ": Loading " + stage + " shader code from '" + path + "'");
        buffer.reset(static_cast<char*>(std::malloc(SHADER_FILE_BUFFER_BYTES)));
        if (buffer == nullptr) {
            orv::logCritical("Malloc error in loadSingleShader");
            return false;
        }
        file.reset(orv::safeFopen(path, orv::OPEN_READ, true));
        if (file == nullptr) {
            orv::logWarning(prefix + ": Can't read '" + path + "'");
            if (builtinSource == nullptr) {
                orv::logError(prefix + ": No default " + stage + " shader defined, giving up");
                return false;
            }
            orv::logWarning(prefix + ": Defaulting to build-in " + stage + " shader");
        } else {
            std::size_t bytes =
                std::fread(buffer.get(), 1, static_cast<std::size_t>(SHADER_FILE_BUFFER_BYTES), file.get());
            if (bytes == static_cast<std::size_t>(SHADER_FILE_BUFFER_BYTES)) {
                orv::logWarning(prefix + ": File size of '" + path + "' properly too large, read " +
                                std::to_string(SHADER_FILE_BUFFER_BYTES) + " bytes");
                bytes = static_cast<std::size_t>(SHADER_FILE_BUFFER_BYTES) - 1;
            }
            buffer.get()[bytes] = '\0';
            source = buffer.get();
            ORV_LOG_DEBUG(prefix + ": Shader source (" + stage + "):\n" + source);
        }
    }

    shaderOut = glCreateShader(isVertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    if (shaderOut == 0) {
        orv::logCritical(prefix + ": Can't create " + stage + " shader object");
        return false;
    }
    glShaderSource(shaderOut, 1, &source, nullptr);
    glCompileShader(shaderOut);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shaderOut, GL_COMPILE_STATUS, &compiled);
    file.reset();
    if (compiled == GL_TRUE) {
        ORV_LOG_DEBUG(prefix + ": " + stage + " shader compiled");
        glAttachShader(program, shaderOut);
        return true;
    }
    orv::logCritical(prefix + ": " + stage + " shader not compiled");
    orv::logWarning(prefix + ": Shader source (" + stage + "):\n" + source);
    GLint logLength = 0;
    glGetShaderiv(shaderOut, GL_INFO_LOG_LENGTH, &logLength);
    std::vector<char> log(static_cast<std::size_t>(logLength > 0 ? logLength : 1), '\0');
    glGetShaderInfoLog(shaderOut, static_cast<GLsizei>(log.size()), nullptr, log.data());
    log.back() = '\0';
    orv::logCritical(prefix + ": Reason '" + log.data() + "'");
    return false;
}

bool ClientGLWidget::loadGroup(ShaderKind kind) {
    const ShaderGroupSpec& spec = shaderGroupSpec(kind);
    ShaderGroup& group = shaderGroups[kind];
    const std::string prefix = name();
    if (group.program != 0 && glIsProgram(group.program)) {
        ORV_LOG_DEBUG(prefix + spec.reprogrammingText);
        unloadGroup(kind);
    } else {
        ORV_LOG_TRACE(prefix + spec.programmingText);
        // Names of an earlier context mean nothing in this one.
        group.program = group.vertexShader = group.fragmentShader = 0;
        group.loaded.store(false);
    }
    group.program = glCreateProgram();
    if (group.program == 0) {
        orv::logCritical(prefix + spec.programFailureText);
        unloadGroup(kind);
        return false;
    }
    if (!loadSingleShader(kVertexShaderSource, spec.vertexEntry(), group.vertexShader, true,
                          group.program) ||
        !loadSingleShader(spec.fragmentSource, spec.fragmentEntry(), group.fragmentShader, false,
                          group.program)) {
        unloadGroup(kind);
        return false;
    }
    // The drawing feeds positions at attribute 0, immediate-mode vertices included.
    glBindAttribLocation(group.program, 0, "position");
    glLinkProgram(group.program);
    GLint linked = GL_FALSE;
    glGetProgramiv(group.program, GL_LINK_STATUS, &linked);
    if (linked == GL_FALSE) {
        orv::logCritical(prefix + spec.linkFailureText);
        unloadGroup(kind);
        return false;
    }
    if (spec.linkTextLevel == SHADER_LOG_DEBUG) {
        ORV_LOG_DEBUG(prefix + spec.linkText);
    } else {
        ORV_LOG_TRACE(prefix + spec.linkText);
    }
    for (int k = 0; k < spec.samplerCount; ++k) {
        group.samplers[k] = glGetUniformLocation(group.program, kSamplerNames[k]);
        if (group.samplers[k] < 0) {
            orv::logCritical(prefix + ": Error assigning uniform of '" + kSamplerNames[k] +
                             spec.uniformFailureText);
            unloadGroup(kind);
            return false;
        }
        ORV_LOG_TRACE(prefix + ": Assigned uniform of '" + kSamplerNames[k] + spec.uniformText +
                      std::to_string(group.samplers[k]) + "'");
    }
    if (kind == SHADER_NV12) ORV_LOG_DEBUG("Loaded NV12 shaders");
    group.loaded.store(true);
    return true;
}

bool ClientGLWidget::unloadGroup(ShaderKind kind) {
    const ShaderGroupSpec& spec = shaderGroupSpec(kind);
    ShaderGroup& group = shaderGroups[kind];
    if (spec.unloadText != nullptr) ORV_LOG_TRACE(spec.unloadText);
    group.loaded.store(false);
    if (group.vertexShader != 0) glDeleteShader(group.vertexShader);
    if (group.fragmentShader != 0) glDeleteShader(group.fragmentShader);
    if (group.program != 0) glDeleteProgram(group.program);
    group.program = group.fragmentShader = group.vertexShader = 0;
    return true;
}

void ClientGLWidget::loadShaders() {
    const std::string prefix = name();
    if (orv::configHwColorConversion.get()) {
        if (!quadsMode) loadRGBShader();
        loadRGBpShader();
        loadNV12Shaders();
        loadYUV420pShaders();
        loadYUV444pShaders();
        return;
    }
    ORV_LOG_DEBUG(prefix + ": Shader color conversion disabled");
    if (quadsMode) return;
    if (!loadRGBShader()) {
        orv::logCritical(prefix + ": Can't load shader for rendering stream");
        orv::logCritical(prefix + ": Try to set '" + std::string("Client.openGLRenderMode") +
                         "' to 'quads'");
    }
}

void ClientGLWidget::unloadShaders() {
    ORV_LOG_TRACE(name() + ": Unloading shaders");
    unloadRGBShader();
    unloadRGBpShader();
    unloadNV12Shaders();
    unloadYUV420pShaders();
    unloadYUV444pShaders();
    ORV_LOG_TRACE(name() + ": Done unloading shaders");
}
