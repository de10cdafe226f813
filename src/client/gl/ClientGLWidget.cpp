#include "client/gl/ClientGLWidget.h"
#include "client/gl/PageWindowScreen.h"

#include "client/NativeClient/core/NativeClientCanvasRegistry.h"
#include "client/NativeClient/video/NativeClientVideoFrame.h"
#include "client/gl/ClientWindowView.h"
#include "common/config/ClientSettings.h"
#include "common/core/OrvLogger.h"
#include "common/core/OrvMutex.h"
#include "common/system/OrvTime.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QMetaObject>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

ClientGLWidget* mainWindow = nullptr;

namespace {

// The next window number; guarded by canvasCounterLock.
int canvasCounter = 0;
orv::OrvMutex canvasCounterLock;

// The 8 x 8 white placeholder shown before the first frame.
unsigned char placeholderImage[64];

// Four vertices of x, y, z, u, v; the shaders read x and y only.
const int32_t kVertexTable[20] = {
    -1, -1, 1, 1, 1,
    1, -1, 1, 0, 1,
    1, 1, 1, 0, 0,
    -1, 1, 1, 1, 0,
};

int nextCanvasNumber() {
    orv::OrvScopedLock lock(&canvasCounterLock);
    return canvasCounter++;
}

// The four components of a colour as "r, g, b, a", six decimals each.
std::string colorComponents(const QColor& color) {
    char text[128];
    std::snprintf(text, sizeof text, "%f, %f, %f, %f", color.redF(), color.greenF(),
                  color.blueF(), color.alphaF());
    return text;
}

}  // namespace

ClientGLWidget::ClientGLWidget(bool connectMode, QWidget* parent)
    : QOpenGLWidget(parent, Qt::WindowFlags()),
      orv::OrvCanvas(0, 0),
      canvasNumber(nextCanvasNumber()),
      connectMode(connectMode) {
    webView = makeClientView(connectMode, this, canvasNumber);
    webViewWidget = webView->widget();
    auto* layout = new QBoxLayout(QBoxLayout::LeftToRight);
    layout->setContentsMargins(0, 0, 0, 0);
    setLayout(layout);
    layout->addWidget(webViewWidget, 0);
}

ClientGLWidget::~ClientGLWidget() {
    ORV_LOG_DEBUG(name() + ": Deleting ClientGLWidget");
    if (beginContextWork()) {
        unloadShaders();
        doneCurrent();
    }
    releaseFrames();
    // A connect-mode view is ours to delete; so is a view the close took out
    // of the window that did not delete itself on that close.
    if (webViewWidget != nullptr && (connectMode || webViewWidget->parentWidget() != this)) {
        delete webViewWidget.data();
    }
    ORV_LOG_DEBUG(name() + ": ClientGLWidget deleted");
}

ClientWindowView* ClientGLWidget::view() const {
    return webViewWidget != nullptr ? webView : nullptr;
}

bool ClientGLWidget::beginContextWork() {
    if (!glInitialized || context() == nullptr) return false;
    if (inPaint) return false;  // current already, and released by the framework
    makeCurrent();
    return true;
}

// --- canvas operations ---

bool ClientGLWidget::supportsFormat(int32_t colorFormat) {
    switch (colorFormat) {
        case 125: return true;
        case 0: return shaderGroups[SHADER_YUV420P].loaded.load();
        case 6: return shaderGroups[SHADER_YUV444P].loaded.load();
        case 30: return shaderGroups[SHADER_NV12].loaded.load();
        case 160: return shaderGroups[SHADER_RGBP].loaded.load();
        default: return false;
    }
}

void ClientGLWidget::renderFrame(orv::DecodedVideoFrame* frame) {
    if (frame == nullptr) return;
    orv::VideoFrame* incoming = frame;
    orv::VideoFrame* taken = incoming;
    orv::VideoFrame* setAside = nullptr;
    if (!incoming->isPacked()) {
        orv::VideoFrame* copy = orv::DecodedFrameAllocator::instance().allocFrame(
            incoming->getColorFormat(), incoming->getWidth(), incoming->getHeight());
        if (copy == nullptr ||
            !orv::copyVideoFrame(*static_cast<orv::DecodedVideoFrame*>(copy), *incoming)) {
            // Nothing was copied: drawing the pooled frame would show stale memory.
            ORV_LOG_DEBUG(name() + ": Dropping a frame that could not be copied");
            orv::VideoFrame::release(copy);
            orv::VideoFrame::release(incoming);
            return;
        }
        setAside = incoming;
        taken = copy;
    }
    orv::VideoFrame* replaced = nullptr;
    for (;;) {
        const int slot = writeIndex.load();
        orv::OrvScopedLock lock(&frameMutex(slot));
        // Another producer may have flipped the index before we got the lock.
        if (writeIndex.load() != slot) continue;
        replaced = frames[slot];
        frames[slot] = taken;
        if (taken->getWidth() != frameWidth.load() || taken->getHeight() != frameHeight.load()) {
            frameWidth.store(taken->getWidth());
            frameHeight.store(taken->getHeight());
        }
        writeIndex.store(1 - slot);
        break;
    }
    // Only the frame that raised the flag wakes the GUI thread: a repaint
    // polled for every millisecond would keep an idle client busy.
    if (!updatePending.exchange(true))
        QMetaObject::invokeMethod(this, "scheduleUpdate", Qt::QueuedConnection);
    orv::VideoFrame::release(replaced);
    orv::VideoFrame::release(setAside);
}

std::string ClientGLWidget::name() const {
    std::lock_guard<std::mutex> lock(canvasNameMutex);
    if (canvasNameSet) return canvasName;
    return "GLWidget_" + std::to_string(canvasNumber);
}

void ClientGLWidget::setScreenId(int32_t id) {
    if (id == screenId.load()) return;
    const std::string oldName = name();
    screenId.store(id);
    std::string newName = "GLWidget_" + std::to_string(canvasNumber);
    if (id == -42) {
        newName += " (crtl)";
    } else if (id != -1) {
        newName += " (" + std::to_string(id) + ")";
    }
    {
        std::lock_guard<std::mutex> lock(canvasNameMutex);
        canvasName = newName;
        canvasNameSet = true;
    }
    ORV_LOG_DEBUG(newName + " <= " + oldName);
}

void ClientGLWidget::clearScreen() {
    ORV_LOG_DEBUG(name() + ": Clearing screen");
    QMetaObject::invokeMethod(this, "doClearScreen", Qt::QueuedConnection);
}

void ClientGLWidget::refreshScreen() {
    if (closed.load()) return;
    ORV_LOG_DEBUG(name() + ": Refresh screen");
    QMetaObject::invokeMethod(this, "doRefreshScreen", Qt::QueuedConnection);
}

bool ClientGLWidget::resize(int32_t newWidth, int32_t newHeight) {
    if (closed.load()) return true;
    QMetaObject::invokeMethod(this, "doResizeView", Qt::QueuedConnection, Q_ARG(int, newWidth),
                              Q_ARG(int, newHeight));
    orv::OrvCanvas::width.store(newWidth);
    orv::OrvCanvas::height.store(newHeight);
    return true;
}

void ClientGLWidget::deleteObject() {
    ORV_LOG_DEBUG(name() + ": Delete object");
    QMetaObject::invokeMethod(this, "doDeleteObject", Qt::QueuedConnection);
}

void ClientGLWidget::deactivate() {
    {
        orv::OrvScopedLock lock(&frameMutex(0));
        active.store(false);
    }
    releaseFrames();
}

void ClientGLWidget::releaseFrames() {
    for (int slot = 0; slot < 2; ++slot) {
        orv::OrvScopedLock lock(&frameMutex(slot));
        orv::VideoFrame::release(frames[slot]);
    }
}

void ClientGLWidget::doClearScreen() {
    ORV_LOG_DEBUG(name() + ": Clearing screen, thread");
    const bool current = beginContextWork();
    if (transparent) unsetTransparent();
    if (current || inPaint) uploadPlaceholderTexture();
    if (current) doneCurrent();
    frameWidth.store(0);
    frameHeight.store(0);
    releaseFrames();
}

void ClientGLWidget::doRefreshScreen() {
    ORV_LOG_DEBUG(name() + ": Refresh screen, thread");
    if (ClientWindowView* v = view()) v->redrawWindow();
}

void ClientGLWidget::doResizeView(int newWidth, int newHeight) {
    if (QWidget* viewWidget = webViewWidget.data()) viewWidget->resize(newWidth, newHeight);
}

void ClientGLWidget::doDeleteObject() {
    ORV_LOG_DEBUG(name() + ": Deleting object");
    // Deleted once this call has returned to the event loop.
    deleteLater();
}

void ClientGLWidget::scheduleUpdate() {
    if (updatePending.exchange(false)) update();
}

// --- window life ---

void ClientGLWidget::cleanup() {
    if (ClientWindowView* v = view()) v->cleanup();
}

void ClientGLWidget::closeEvent(QCloseEvent* event) {
    markClosed();
    const int32_t id = screenId.load();
    if (this == mainWindow) {
        ORV_LOG_DEBUG(name() + ": Received close-event, main window");
    } else if (id < 0) {
        ORV_LOG_DEBUG(name() + ": Close-event during start up of window, ignoring ...");
    } else {
        ORV_LOG_DEBUG(name() + ": Received close-event, screen " + std::to_string(id));
        notifyScreenClosed(id);
    }
    if (ClientWindowView* v = view()) {
        QWidget* viewWidget = webViewWidget.data();
        if (layout() != nullptr) layout()->removeWidget(viewWidget);
        viewWidget->setParent(nullptr);
        v->shutdown();
        viewWidget->close();  // a delete-on-close view is gone after this
    }
    orv::sleepMs(100);
    QWidget::closeEvent(event);
}

void ClientGLWidget::loadFinished(bool success) {
    if (!success) {
        ORV_LOG_DEBUG(name() + ": Loading still unsuccessful.");
        return;
    }
    ClientWindowView* v = view();
    if (v == nullptr) return;
    const QUrl url = v->pageUrl();
    const std::string text = url.toString().toStdString();
    ORV_LOG_DEBUG(name() + ": Child window connected with URL " + text);
    int screen = 0;
    if (!screenNumberFromUrl(url, screen)) {
        ORV_LOG_DEBUG(name() + ": No screen number in URL " + text);
        return;
    }
    ORV_LOG_TRACE(name() + ": Adding canvas " + std::to_string(screen));
    setScreenId(screen);
    orv::addCanvas(this);
    const QString site = url.toString(QUrl::RemovePath | QUrl::RemoveQuery);
    QString title;
    if (!orv::startupWarningText.empty()) {
        title = QString::fromStdString(orv::startupWarningText) + "  -  Screen ";
    } else {
        title = "Screen ";
    }
    title += QString::number(screen) + " - " + site + " - " + "Ubo Skylattice Client";
    v->setTitle(title);
}

// --- transparency and viewport ---

void ClientGLWidget::clearWithColor() {
    glClearColor(static_cast<float>(clearColor.redF()), static_cast<float>(clearColor.greenF()),
                 static_cast<float>(clearColor.blueF()), static_cast<float>(clearColor.alphaF()));
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void ClientGLWidget::setTransparent() {
    ClientWindowView* v = view();
    if (v != nullptr && v->pageBackgroundColor() != QColor(Qt::transparent)) {
        ORV_LOG_DEBUG(name() + ": setTransparent()");
        v->widget()->setAttribute(Qt::WA_TranslucentBackground, true);
        v->setPageBackgroundColor(Qt::transparent);
        const bool current = beginContextWork();
        if (current || inPaint) clearWithColor();
        if (current) doneCurrent();
    }
    transparent = true;
}

void ClientGLWidget::unsetTransparent() {
    ORV_LOG_DEBUG(name() + ": unsetTransparent()");
    if (ClientWindowView* v = view()) {
        v->widget()->setAttribute(Qt::WA_TranslucentBackground, false);
        v->setPageBackgroundColor(Qt::black);
    }
    setClearColor(Qt::white);
    const bool current = beginContextWork();
    if (current || inPaint) clearWithColor();
    if (current) doneCurrent();
    transparent = false;
}

void ClientGLWidget::setViewport(int x, int y, int w, int h) {
    if (viewport[0] == x && viewport[1] == y && viewport[2] == w && viewport[3] == h) return;
    ORV_LOG_TRACE(name() + ": Viewport changed to " + std::to_string(x) + " " + std::to_string(y) +
                  " / W:" + std::to_string(w) + ", H:" + std::to_string(h));
    viewport[0] = x;
    viewport[1] = y;
    viewport[2] = w;
    viewport[3] = h;
}

void ClientGLWidget::getViewport(int& x, int& y, int& w, int& h) const {
    x = viewport[0];
    y = viewport[1];
    w = viewport[2];
    h = viewport[3];
}

void ClientGLWidget::setClearColor(const QColor& color) {
    ORV_LOG_TRACE("setClearColor from: (" + colorComponents(clearColor) + ") to (" +
                  colorComponents(color) + ")");
    clearColor = color;
}

// --- OpenGL set-up ---

void ClientGLWidget::initializeGL() {
    ORV_LOG_DEBUG(name() + ": Initializing OpenGL");
    const uint64_t t0 = orv::getMonotonicTimeMs();
    const std::string mode = orv::configOpenGLRenderMode.get();
    if (mode == "quads") {
        ORV_LOG_DEBUG(name() + ": Rendering quads");
        quadsMode = true;
    } else if (mode == "normal") {
        ORV_LOG_DEBUG(name() + ": Rendering triangles");
        quadsMode = false;
    } else {
        orv::logNotice(name() + ": Turning off OpenGL rendering");
        orv::configNativeDecoding.setValue(false);
    }
    initializeOpenGLFunctions();
    glInitialized = true;
    ORV_LOG_TRACE(name() + ": initial setClearColor: " + colorComponents(clearColor));
    clearWithColor();
    std::memset(placeholderImage, 255, sizeof placeholderImage);
    static const char* const boundTexts[3] = {": Bound texture (plane 0/RGB24) ",
                                              ": Bound texture (plane 1) ",
                                              ": Bound texture (plane 2) "};
    for (int unit = 0; unit < 3; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glGenTextures(1, &planeTextures[unit]);
        glBindTexture(GL_TEXTURE_2D, planeTextures[unit]);
        ORV_LOG_TRACE(name() + boundTexts[unit] + std::to_string(planeTextures[unit]) + ", '" +
                      kSamplerNames[unit] + "'");
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        if (unit == 0 || unit == 2) {
            glEnable(GL_DEPTH_TEST);
            glEnable(GL_CULL_FACE);
        }
    }
    uploadPlaceholderTexture();
    const uint64_t t1 = orv::getMonotonicTimeMs();
    loadShaders();
    const uint64_t t2 = orv::getMonotonicTimeMs();
    if (!quadsMode) createVertexBuffer();
    const uint64_t t3 = orv::getMonotonicTimeMs();
    ORV_LOG_DEBUG("Initializing OpenGL took " + std::to_string(t3 - t0) + ", loading shaders took " +
                  std::to_string(t2 - t1) + "ms");
}

void ClientGLWidget::uploadPlaceholderTexture() {
    glBindTexture(GL_TEXTURE_2D, planeTextures[0]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, 8, 8, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                 placeholderImage);
    glBindTexture(GL_TEXTURE_2D, planeTextures[0]);
}

void ClientGLWidget::createVertexBuffer() {
    float vertices[20];
    for (int i = 0; i < 20; ++i) vertices[i] = static_cast<float>(kVertexTable[i]);
    ORV_LOG_TRACE(name() + ": creating vertex array buffer");
    glGenBuffers(1, &vertexBuffer);
    ORV_LOG_TRACE(name() + ": binding vertex array buffer");
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    ORV_LOG_TRACE(name() + ": assigning data to buffer");
    glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
}
