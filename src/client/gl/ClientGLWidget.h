#pragma once

// The render window: a Qt OpenGL widget that shows one remote screen and is
// the canvas (orv::OrvCanvas) its decoder hands decoded frames to.
//
// The window's only child is its view (ClientWindowView.h), the client's web
// page, which fills it; the video is drawn beneath it with OpenGL and the page
// is made transparent above the video once a frame is drawn.
//
// Frame road: a decoder thread calls renderFrame, which puts the frame into
// the slot `writeIndex` of a double buffer (under that slot's canvas mutex),
// flips `writeIndex` and sets `updatePending`; a frame whose rows are padded
// is first copied into a packed frame of the process-wide pool. The frame
// that sets the flag queues one scheduleUpdate call to the GUI thread, which
// turns the flag into one repaint (frames arriving before it runs share that
// repaint; a window without new frames is not woken), and paintGL draws the
// frame in the other slot, holding that slot's mutex while it draws, with the
// shader program of the frame's colour format. Only the newest frame is
// drawn: a frame replaced before it was painted goes back to its allocator
// unseen. Every frame the window replaces or drops goes back to the
// allocator that made it.
//
// Drawing (paintGL): codes 125 (RGB24), 147 (RGBA) and 210 (10-bit RGB) as
// one packed texture; 160 (GBRP), 0 (YUV420p) and 6 (YUV444p) as three
// single-channel textures; 30 (NV12) as a single-channel and a two-channel
// texture. The planar and NV12 formats are converted to RGB (BT.601, studio
// range) in their fragment shaders. Client.openGLRenderMode "quads" draws one
// immediate-mode quad, "normal" a triangle fan from a vertex buffer.
// supportsFormat reports 125 always, and 0, 6, 30 and 160 while their program
// is loaded.
//
// Threading: the widget lives in the GUI thread, which runs every Qt and
// OpenGL operation. Decoder and conversion threads call supportsFormat,
// renderFrame, refreshScreen and deactivate; session threads clearScreen and
// deleteObject; the registry setScreenId. clearScreen, refreshScreen, resize
// and deleteObject post their work to the GUI thread as queued calls and
// return at once; a call that reaches a window (or view) already deleted is
// dropped. The values other threads read without a lock (`closed`,
// `writeIndex`, `updatePending`, the frame size, the loaded flags) are atomics.
//
// Ownership: the widget owns its view (as its child; in connect mode, or once
// the close took it out, the destructor deletes it), its layout and the
// frames in its slots. It is deleted only through deleteObject or by its
// owner (the application, for the first window).

#include "client/NativeClient/core/OrvCanvas.h"
#include "client/gl/ClientGLShaders.h"

#include <QByteArray>
#include <QColor>
#include <QOpenGLFunctions_2_0>
#include <QOpenGLWidget>
#include <QPointer>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class QCloseEvent;
class ClientWindowView;

namespace orv {
class VideoFrame;
}

class ClientGLWidget : public QOpenGLWidget, public orv::OrvCanvas, protected QOpenGLFunctions_2_0 {
    Q_OBJECT
public:
    // Builds the window, hidden: its view (a connect-mode view when
    // connectMode) and the zero-margin layout holding it. Takes the next
    // window number of the process.
    explicit ClientGLWidget(bool connectMode, QWidget* parent = nullptr);
    // Unloads the shader programs, gives both buffered frames back and, in
    // connect mode or after the close, deletes the view.
    ~ClientGLWidget() override;

    // --- the canvas interface (any thread unless noted) ---
    // True for 125; for 0, 6, 30 and 160 while that format's program is loaded.
    bool supportsFormat(int32_t colorFormat) override;
    // Takes the frame (ours from now on) into the double buffer and, unless a
    // repaint is pending already, queues scheduleUpdate. A frame that cannot
    // be copied into a packed one is dropped and given back.
    void renderFrame(orv::DecodedVideoFrame* frame) override;
    // "GLWidget_<number>", with " (<screen>)" or " (crtl)" once a screen id is set.
    std::string name() const override;
    // Stores the id and rebuilds the log name; the current id changes nothing.
    void setScreenId(int32_t id) override;
    // Posts: opaque page, placeholder texture, frame size 0, both slots emptied.
    void clearScreen() override;
    // Posts a redraw of the view; nothing once the window is closed.
    void refreshScreen() override;
    // Posts the resize of the view and stores the canvas size; true always.
    bool resize(int32_t newWidth, int32_t newHeight) override;
    // Posts the deletion of the window.
    void deleteObject() override;
    // Stops drawing (active cleared under slot 0's mutex) and empties both slots.
    void deactivate() override;

    // --- window life (GUI thread) ---
    QSize sizeHint() const override { return QSize(1920, 1080); }
    QSize minimumSizeHint() const override { return QSize(50, 50); }
    // Sets `closed`; from then on resize, refreshScreen and paintGL do nothing.
    void markClosed() { closed.store(true); }
    bool isClosed() const { return closed.load(); }
    // The rectangle the video is drawn in, in OpenGL window coordinates.
    void setViewport(int x, int y, int width, int height);
    void getViewport(int& x, int& y, int& width, int& height) const;
    // Page transparent above the video / opaque again (context made current
    // here when the caller is not inside paintGL).
    void setTransparent();
    void unsetTransparent();
    bool isTransparent() const { return transparent; }
    // The colour of the next clear; no OpenGL call, no repaint.
    void setClearColor(const QColor& color);
    QColor getClearColor() const { return clearColor; }

    // Size of the last frame handed over; 0 x 0 after clearScreen.
    int getFrameWidth() const { return frameWidth.load(); }
    int getFrameHeight() const { return frameHeight.load(); }
    bool isUpdatePending() const { return updatePending.load(); }
    bool isQuadsMode() const { return quadsMode; }
    int getCanvasNumber() const { return canvasNumber; }
    ClientWindowView* view() const;

    // Quick OpenGL test: logs the copy benchmark, then whether the window can
    // draw the colour format given as decimal text (false for a text that is
    // no number). GUI thread, after the window was shown.
    bool runQuickTests(const std::string& formatText);

    // The window's program groups, read-only (tests and diagnostics).
    const ShaderGroup& shaderGroup(ShaderKind kind) const { return shaderGroups[kind]; }

    // Saved by the view when it enters full screen.
    int savedWindowFlags = -1;
    QByteArray savedGeometry;

public slots:
    // Shuts the native side down through the view (the first window, at quit).
    void cleanup();
    // A page-opened window's page has loaded: takes the screen number of its
    // URL (screenNumberFromUrl), registers as that screen's canvas and sets
    // the title.
    void loadFinished(bool success);
    // Queued by renderFrame: one update for a pending frame.
    void scheduleUpdate();

protected:
    void closeEvent(QCloseEvent* event) override;
    void initializeGL() override;
    void paintGL() override;

private:
    friend class ClientGLWidgetTestAccess;

    // GUI-thread halves of the queued canvas operations. They are queued by
    // name, with their arguments copied by Qt, and never as lambdas: the
    // hand-over then lies wholly inside Qt, and the view pointer is read only
    // on the GUI thread, where the view may go away.
    Q_INVOKABLE void doClearScreen();
    Q_INVOKABLE void doRefreshScreen();
    Q_INVOKABLE void doResizeView(int newWidth, int newHeight);
    Q_INVOKABLE void doDeleteObject();
    // Empties slot 0, then slot 1, each under its own mutex.
    void releaseFrames();

    // OpenGL set-up.
    void uploadPlaceholderTexture();
    void createVertexBuffer();
    // Clears colour and depth with clearColor.
    void clearWithColor();

    // Shader programs (ClientGLWidgetShaders.cpp).
    void loadShaders();
    void unloadShaders();
    bool loadSingleShader(const char* builtinSource, orv::ConfigFilePathValue& entry,
                          GLuint& shaderOut, bool isVertex, GLuint program);
    bool loadGroup(ShaderKind kind);
    bool unloadGroup(ShaderKind kind);
    bool loadNV12Shaders() { return loadGroup(SHADER_NV12); }
    bool loadYUV420pShaders() { return loadGroup(SHADER_YUV420P); }
    bool loadYUV444pShaders() { return loadGroup(SHADER_YUV444P); }
    bool loadRGBpShader() { return loadGroup(SHADER_RGBP); }
    bool loadRGBShader() { return loadGroup(SHADER_RGB); }
    bool unloadNV12Shaders() { return unloadGroup(SHADER_NV12); }
    bool unloadYUV420pShaders() { return unloadGroup(SHADER_YUV420P); }
    bool unloadYUV444pShaders() { return unloadGroup(SHADER_YUV444P); }
    bool unloadRGBpShader() { return unloadGroup(SHADER_RGBP); }
    bool unloadRGBShader() { return unloadGroup(SHADER_RGB); }

    // Frame drawing (ClientGLWidgetPaint.cpp); `frame` is the read slot's,
    // held locked by paintGL.
    struct PlaneUpload;
    void uploadPlane(const PlaneUpload& upload);
    void renderRGB(const orv::VideoFrame& frame);
    void renderPlanar(const orv::VideoFrame& frame, ShaderKind kind);
    void renderNV12(const orv::VideoFrame& frame);
    void drawTriangles();
    void drawQuads();

    // Makes the context current for work outside initializeGL and paintGL;
    // false when the context was never initialised.
    bool beginContextWork();

    const int canvasNumber;
    mutable std::mutex canvasNameMutex;  // the name is read by every thread that logs
    std::string canvasName;
    bool canvasNameSet = false;
    const bool connectMode;
    int viewport[4] = {0, 0, 0, 0};
    bool transparent = false;
    std::atomic<bool> closed{false};
    ClientWindowView* webView = nullptr;
    QPointer<QWidget> webViewWidget;  // null once the view is gone
    orv::VideoFrame* frames[2] = {nullptr, nullptr};
    std::atomic<int> writeIndex{0};
    QColor clearColor{Qt::white};
    GLuint planeTextures[3] = {0, 0, 0};
    bool quadsMode = false;
    GLuint vertexBuffer = 0;
    ShaderGroup shaderGroups[SHADER_KIND_COUNT];
    std::atomic<int> frameWidth{0};
    std::atomic<int> frameHeight{0};
    std::atomic<bool> updatePending{false};
    bool glInitialized = false;
    bool inPaint = false;
};

// The first window of the process, stored by start-up; null until then.
extern ClientGLWidget* mainWindow;
