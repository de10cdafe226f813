// Frame drawing of the render window: paintGL and the render operations.

#include "client/gl/ClientGLWidget.h"

#include "client/NativeClient/video/NativeClientVideoEncodingSpec.h"
#include "client/NativeClient/video/NativeClientVideoFrame.h"
#include "common/config/ClientSettings.h"
#include "common/core/OrvLogger.h"
#include "common/core/OrvMutex.h"

namespace {

// Marks paintGL as running, so that helpers it calls do not switch contexts.
class PaintScope {
public:
    explicit PaintScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~PaintScope() { flag_ = false; }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;

private:
    bool& flag_;
};

int32_t halfUp(int32_t value) { return (value + 1) / 2; }

}  // namespace

void ClientGLWidget::paintGL() {
    const int readSlot = 1 - writeIndex.load();
    if (closed.load() || !active.load()) return;
    // The slots are written by the decoder thread: read one only under its
    // lock. A deactivate or releaseFrames there may also have run between the
    // test above and the lock: test again under it.
    orv::OrvScopedLock lock(&frameMutex(readSlot));
    const orv::VideoFrame* frame = frames[readSlot];
    if (closed.load() || !active.load() || frame == nullptr) return;
    PaintScope scope(inPaint);

    if (frameWidth.load() > 0 && frameHeight.load() > 0) {
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    }
    if (!transparent) setTransparent();
    // The widget keeps its depth buffer between paints (invalidating it is
    // only a hint), and with the depth test on, the depth of the last frame
    // would hide this one.
    glClear(GL_DEPTH_BUFFER_BIT);

    switch (frame->getColorFormat()) {
        case orv::COLOR_FORMAT_RGB24:
        case orv::COLOR_FORMAT_RGBA:
        case orv::COLOR_FORMAT_RGB10A2:
            renderRGB(*frame);
            break;
        case orv::COLOR_FORMAT_GBRP:
            renderPlanar(*frame, SHADER_RGBP);
            break;
        case orv::COLOR_FORMAT_YUV420P:
            renderPlanar(*frame, SHADER_YUV420P);
            break;
        case orv::COLOR_FORMAT_YUV444P:
            renderPlanar(*frame, SHADER_YUV444P);
            break;
        case orv::COLOR_FORMAT_NV12:
            renderNV12(*frame);
            break;
        default:
            orv::logCritical(name() + ": Trying to render unsupported color format");
            return;
    }
    if (!orv::configDoubleBuffering.get()) update();
}

// One plane upload: the frame's rows are read at their true line size, byte
// aligned, so odd widths and padded rows upload without a shear.
struct ClientGLWidget::PlaneUpload {
    const uint8_t* pixels;
    int32_t lineSize;       // bytes
    int32_t bytesPerPixel;  // of the pixel format below
    int32_t width;
    int32_t height;
    GLint internalFormat;
    GLenum format;
    GLenum type;
};

void ClientGLWidget::uploadPlane(const PlaneUpload& upload) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, upload.lineSize / upload.bytesPerPixel);
    glTexImage2D(GL_TEXTURE_2D, 0, upload.internalFormat, upload.width, upload.height, 0,
                 upload.format, upload.type, upload.pixels);
}

void ClientGLWidget::renderRGB(const orv::VideoFrame& frame) {
    if (!active.load()) return;
    // Unit 0 carries the picture; the planar units must not texture the
    // fixed-function quad, and a planar program left selected must not run.
    glActiveTexture(GL_TEXTURE2);
    glDisable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE1);
    glDisable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, planeTextures[0]);
    const int32_t w = frame.getWidth();
    const int32_t h = frame.getHeight();
    switch (frame.getColorFormat()) {
        case orv::COLOR_FORMAT_RGB24:
            uploadPlane(PlaneUpload{frame.getPlane0(), frame.getLinesize0(), 3, w, h, GL_RGB, GL_RGB,
                                    GL_UNSIGNED_BYTE});
            break;
        case orv::COLOR_FORMAT_RGBA:
            uploadPlane(PlaneUpload{frame.getPlane0(), frame.getLinesize0(), 4, w, h, GL_RGBA,
                                    GL_RGBA, GL_UNSIGNED_BYTE});
            break;
        case orv::COLOR_FORMAT_RGB10A2:
            uploadPlane(PlaneUpload{frame.getPlane0(), frame.getLinesize0(), 4, w, h, GL_RGB10_A2,
                                    GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV});
            break;
        default:
            break;
    }
    if (quadsMode) {
        glUseProgram(0);
        drawQuads();
    } else {
        glUseProgram(shaderGroups[SHADER_RGB].program);
        drawTriangles();
    }
}

void ClientGLWidget::renderPlanar(const orv::VideoFrame& frame, ShaderKind kind) {
    const ShaderGroup& group = shaderGroups[kind];
    if (!group.loaded.load() || !active.load()) return;
    glUseProgram(group.program);
    glEnable(GL_TEXTURE_2D);
    const int32_t w = frame.getWidth();
    const int32_t h = frame.getHeight();
    // The chroma planes of 4:2:0 hold (w + 1) / 2 x (h + 1) / 2 samples.
    const bool subsampled = kind == SHADER_YUV420P;
    const int32_t cw = subsampled ? halfUp(w) : w;
    const int32_t ch = subsampled ? halfUp(h) : h;
    const PlaneUpload planes[3] = {
        {frame.getPlane0(), frame.getLinesize0(), 1, w, h, GL_R8, GL_RED, GL_UNSIGNED_BYTE},
        {frame.getPlane1(), frame.getLinesize1(), 1, cw, ch, GL_R8, GL_RED, GL_UNSIGNED_BYTE},
        {frame.getPlane2(), frame.getLinesize2(), 1, cw, ch, GL_R8, GL_RED, GL_UNSIGNED_BYTE},
    };
    for (int unit = 2; unit >= 0; --unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, planeTextures[unit]);
        uploadPlane(planes[unit]);
    }
    for (int unit = 0; unit < 3; ++unit) glUniform1i(group.samplers[unit], unit);
    glActiveTexture(GL_TEXTURE0);
    if (quadsMode) {
        drawQuads();
    } else {
        drawTriangles();
    }
}

void ClientGLWidget::renderNV12(const orv::VideoFrame& frame) {
    const ShaderGroup& group = shaderGroups[SHADER_NV12];
    if (!group.loaded.load() || !active.load()) return;
    glEnable(GL_TEXTURE_2D);
    glUseProgram(group.program);
    const int32_t w = frame.getWidth();
    const int32_t h = frame.getHeight();
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, planeTextures[1]);
    uploadPlane(PlaneUpload{frame.getPlane1(), frame.getLinesize1(), 2, halfUp(w), halfUp(h),
                            GL_RG8, GL_RG, GL_UNSIGNED_BYTE});
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, planeTextures[0]);
    uploadPlane(PlaneUpload{frame.getPlane0(), frame.getLinesize0(), 1, w, h, GL_R8, GL_RED,
                            GL_UNSIGNED_BYTE});
    glUniform1i(group.samplers[0], 0);
    glUniform1i(group.samplers[1], 1);
    glActiveTexture(GL_TEXTURE0);
    if (quadsMode) {
        drawQuads();
    } else {
        drawTriangles();
    }
}

void ClientGLWidget::drawTriangles() {
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_TRUE, 20, nullptr);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    glFinish();
}

void ClientGLWidget::drawQuads() {
    glBegin(GL_QUADS);
    glTexCoord2i(0, 1);
    glVertex3f(-1.0f, -1.0f, 0.0f);
    glTexCoord2i(1, 1);
    glVertex3f(1.0f, -1.0f, 0.0f);
    glTexCoord2i(1, 0);
    glVertex3f(1.0f, 1.0f, 0.0f);
    glTexCoord2i(0, 0);
    glVertex3f(-1.0f, 1.0f, 0.0f);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    glFinish();
}
