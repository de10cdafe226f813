// The render window as a canvas: the double buffer, the queued GUI calls,
// window life and what crosses threads.

#include "support/CapturingLogger.h"
#include "support/GlTestSupport.h"

#include "client/NativeClient/core/NativeClientCanvasRegistry.h"
#include "client/gl/ClientGLWidget.h"
#include "client/gl/ClientWindowView.h"
#include "common/config/ClientSettings.h"
#include "common/system/OrvTime.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTimer>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace orv::test {
namespace {

DecodedVideoFrame* solidRgb(CountingAllocator& allocator, int w, int h, Rgb colour) {
    DecodedVideoFrame* frame = allocator.alloc(COLOR_FORMAT_RGB24, w, h);
    fillSolidRgb(*frame, colour.r, colour.g, colour.b);
    return frame;
}

// Counts paints that reached the drawing.
class CountingWidget : public ClientGLWidget {
public:
    CountingWidget() : ClientGLWidget(false) {}
    std::atomic<int> paints{0};

protected:
    void paintGL() override {
        paints.fetch_add(1);
        ClientGLWidget::paintGL();
    }
};

TEST(ClientGLWidgetCanvas, FormatsBeforeTheContextExistsAndNamesPerScreenId) {
    ClientGLWidget window(false);
    const struct {
        int32_t code;
        bool supported;
    } formats[] = {{125, true}, {0, false}, {6, false}, {30, false}, {160, false}, {147, false}, {210, false}, {99999, false}};
    for (const auto& f : formats) EXPECT_EQ(f.supported, window.supportsFormat(f.code)) << f.code;

    const std::string base = "GLWidget_" + std::to_string(window.getCanvasNumber());
    EXPECT_EQ(base, window.name());
    CapturingLogger log("debug");
    window.setScreenId(-1);  // the id it has: nothing, not even a line
    EXPECT_TRUE(log.lines().empty());
    const struct {
        int32_t id;
        std::string name;
    } ids[] = {{5, base + " (5)"}, {-1, base}, {-42, base + " (crtl)"}, {3, base + " (3)"}};
    for (const auto& c : ids) {
        const std::string before = window.name();
        window.setScreenId(c.id);
        EXPECT_EQ(c.name, window.name());
        EXPECT_EQ(c.id, window.screenId.load());
        EXPECT_TRUE(log.has(c.name + " <= " + before));
    }
    ClientGLWidget next(false);
    EXPECT_EQ(window.getCanvasNumber() + 1, next.getCanvasNumber());
}

TEST(ClientGLWidgetCanvas, OnlyTheNewestOfThreeFramesIsDrawnAndTheOthersGoBack) {
    CountingAllocator allocator;
    {
        ClientGLWidget window(false);
        ASSERT_TRUE(showReady(window, 32, 24));
        window.renderFrame(solidRgb(allocator, 32, 24, {255, 0, 0}));
        window.renderFrame(solidRgb(allocator, 32, 24, {0, 255, 0}));
        EXPECT_EQ(0, allocator.released.load());
        window.renderFrame(solidRgb(allocator, 32, 24, {0, 0, 255}));
        EXPECT_EQ(1, allocator.released.load());  // the first, replaced unseen
        EXPECT_TRUE(window.isUpdatePending());
        EXPECT_EQ(32, window.getFrameWidth());
        EXPECT_TRUE(near(window.grabFramebuffer().pixel(10, 10), {0, 0, 255}, 2));
        window.deactivate();
        EXPECT_EQ(3, allocator.released.load());
        // Inactive and empty: nothing is drawn any more, and nothing crashes.
        window.grabFramebuffer();
    }
    EXPECT_EQ(0, allocator.outstanding());
}

TEST(ClientGLWidgetCanvas, PaddedFrameIsCopiedAndAFrameThatCannotBeCopiedIsDropped) {
    CountingAllocator allocator;
    ClientGLWidget window(false);
    ASSERT_TRUE(showReady(window, 16, 8));
    DecodedVideoFrame* packed = solidRgb(allocator, 16, 8, {0, 200, 0});
    auto* padded = new PaddedFrame(&allocator, *packed, 5);
    allocator.made.fetch_add(1);
    window.renderFrame(padded);
    // The padded frame went back at the end of the hand-over; `packed` is still ours.
    EXPECT_EQ(1, allocator.released.load());
    EXPECT_EQ(1, allocator.outstanding());
    EXPECT_TRUE(near(window.grabFramebuffer().pixel(3, 3), {0, 200, 0}, 2));
    VideoFrame* back = packed;
    allocator.releaseFrame(back);
    EXPECT_EQ(0, allocator.outstanding());

    // 10-bit RGB is never packed and the pool cannot copy it: drawing the
    // pooled frame would show whatever memory it held. It is dropped.
    CapturingLogger log("debug");
    DecodedVideoFrame* tenBit = allocator.alloc(COLOR_FORMAT_RGB10A2, 16, 8);
    std::memset(tenBit->getPlane0(), 0, tenBit->planeBytes(0));
    window.renderFrame(tenBit);
    EXPECT_EQ(0, allocator.outstanding());
    EXPECT_TRUE(near(window.grabFramebuffer().pixel(3, 3), {0, 200, 0}, 2));  // the last good frame
}

TEST(ClientGLWidgetCanvas, ManyFramesBetweenTwoTicksMakeOnePaint) {
    CountingAllocator allocator;
    CountingWidget window;
    ASSERT_TRUE(showReady(window, 16, 8));
    ASSERT_TRUE(pumpUntil([&] { return !window.isUpdatePending(); }));
    window.paints.store(0);
    for (int i = 0; i < 5; ++i) window.renderFrame(solidRgb(allocator, 16, 8, {i * 40, 0, 0}));
    window.scheduleUpdate();
    window.scheduleUpdate();  // nothing pending any more
    ASSERT_TRUE(pumpUntil([&] { return window.paints.load() >= 1; }));
    // Let the loop run some ticks: no new frame, no further paint.
    const uint64_t until = getMonotonicTimeMs() + 50;
    pumpUntil([&] { return getMonotonicTimeMs() >= until; });
    EXPECT_EQ(1, window.paints.load());
    window.deactivate();
}

// Counts the timer events of the window's own timers (its direct children).
class WindowTimerEvents : public QObject {
public:
    explicit WindowTimerEvents(QObject& window) : window_(window) { qApp->installEventFilter(this); }
    ~WindowTimerEvents() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (event->type() == QEvent::Timer && qobject_cast<QTimer*>(receiver) != nullptr &&
            receiver->parent() == &window_)
            ++count;
        return false;
    }

private:
    QObject& window_;
};

TEST(ClientGLWidgetCanvas, AnIdleWindowIsNotWokenAndAFrameFromAnotherThreadStillPaints) {
    CountingAllocator allocator;
    CountingWidget window;
    ASSERT_TRUE(showReady(window, 16, 8));
    ASSERT_TRUE(pumpUntil([&] { return !window.isUpdatePending(); }));
    auto pumpFor = [](uint64_t ms) {
        const uint64_t until = getMonotonicTimeMs() + ms;
        pumpUntil([&] { return getMonotonicTimeMs() >= until; });
    };
    pumpFor(20);  // the paints of the first show
    window.paints.store(0);
    WindowTimerEvents timers(window);
    pumpFor(50);
    EXPECT_EQ(0, timers.count) << "the window polls while nothing arrives";
    window.paints.store(0);

    // The decoder's frame alone brings the repaint, once.
    std::thread decoder([&] { window.renderFrame(solidRgb(allocator, 16, 8, {0, 0, 200})); });
    decoder.join();
    ASSERT_TRUE(pumpUntil([&] { return window.paints.load() >= 1; }));
    EXPECT_FALSE(window.isUpdatePending());
    pumpFor(50);
    EXPECT_EQ(1, window.paints.load());
    EXPECT_EQ(0, timers.count);
    EXPECT_TRUE(near(window.grabFramebuffer().pixel(3, 3), {0, 0, 200}, 2));
    window.deactivate();
}

TEST(ClientGLWidgetCanvas, WithoutDoubleBufferingEveryDrawAsksForTheNext) {
    CountingAllocator allocator;
    configDoubleBuffering.setValue(false);
    {
        CountingWidget window;
        ASSERT_TRUE(showReady(window, 16, 8));
        window.renderFrame(solidRgb(allocator, 16, 8, {9, 9, 9}));
        ASSERT_TRUE(pumpUntil([&] { return window.paints.load() >= 5; }));
        window.deactivate();
    }
    configDoubleBuffering.setValue(true);
}

TEST(ClientGLWidgetCanvas, ClearResizeAndDeleteRunLaterInTheGuiThread) {
    CountingAllocator allocator;
    auto* window = new ClientGLWidget(false);
    QPointer<ClientGLWidget> guard(window);
    ASSERT_TRUE(showReady(*window, 16, 8));
    window->renderFrame(solidRgb(allocator, 16, 8, {1, 2, 3}));
    window->grabFramebuffer();
    EXPECT_TRUE(window->isTransparent());
    ASSERT_NE(nullptr, window->view());
    EXPECT_EQ(QColor(Qt::transparent), window->view()->pageBackgroundColor());

    window->setClearColor(QColor(10, 20, 30));
    std::thread([&] {
        window->clearScreen();
        EXPECT_TRUE(window->resize(100, 60));
    }).join();
    EXPECT_EQ(16, window->getFrameWidth());  // nothing happened yet
    ASSERT_TRUE(pumpUntil([&] { return window->getFrameWidth() == 0; }));
    EXPECT_FALSE(window->isTransparent());
    EXPECT_EQ(QColor(Qt::white), window->getClearColor());
    EXPECT_EQ(QColor(Qt::black), window->view()->pageBackgroundColor());
    EXPECT_EQ(0, allocator.outstanding());
    EXPECT_EQ(100, window->orv::OrvCanvas::width.load());
    ASSERT_TRUE(pumpUntil([&] { return window->view()->widget()->size() == QSize(100, 60); }));

    // A new frame after the clear is drawn again, and makes the page transparent.
    window->renderFrame(solidRgb(allocator, 16, 8, {200, 0, 0}));
    EXPECT_TRUE(near(window->grabFramebuffer().pixel(2, 2), {200, 0, 0}, 2));
    EXPECT_TRUE(window->isTransparent());

    std::thread([&] { window->deleteObject(); }).join();
    ASSERT_TRUE(pumpUntil([&] { return guard.isNull(); }));
    EXPECT_EQ(0, allocator.outstanding());
}

TEST(ClientGLWidgetCanvas, QueuedCallsToADeletedWindowAreDropped) {
    auto* window = new ClientGLWidget(false);
    window->clearScreen();
    window->refreshScreen();
    window->resize(10, 10);
    window->deleteObject();
    delete window;  // before any of them ran
    QApplication::processEvents();
    QApplication::processEvents();
    SUCCEED();  // AddressSanitizer reports a call that reached the freed window
}

int lastClosedScreen = -100;
int closedCalls = 0;
void recordClosed(int32_t id) {
    lastClosedScreen = id;
    ++closedCalls;
}

TEST(ClientGLWidgetLife, CloseTellsTheClientOnlyForARemoteScreen) {
    setScreenClosedHandler(recordClosed);
    CapturingLogger log("debug");
    struct {
        int32_t id;
        bool isMain;
        int calls;
        std::string line;
    } cases[] = {
        {-1, true, 0, ": Received close-event, main window"},
        {-1, false, 0, ": Close-event during start up of window, ignoring ..."},
        {3, false, 1, ": Received close-event, screen 3"},
    };
    for (const auto& c : cases) {
        closedCalls = 0;
        ClientGLWidget window(false);
        window.setScreenId(c.id);
        if (c.isMain) mainWindow = &window;
        window.show();
        QPointer<QWidget> viewWidget = window.view()->widget();
        window.close();
        mainWindow = nullptr;
        EXPECT_TRUE(window.isClosed());
        EXPECT_EQ(c.calls, closedCalls);
        if (c.calls > 0) {
            EXPECT_EQ(c.id, lastClosedScreen);
        }
        EXPECT_TRUE(log.has(window.name() + c.line)) << c.line;
        // Taken out and closed: the stand-in view deletes itself on close.
        EXPECT_TRUE(pumpUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return viewWidget.isNull();
        }));
        EXPECT_EQ(nullptr, window.view());
        // A closed window ignores resizes and refreshes.
        EXPECT_TRUE(window.resize(77, 77));
        EXPECT_NE(77, window.orv::OrvCanvas::width.load());
    }
    setScreenClosedHandler(nullptr);
}

TEST(ClientGLWidgetLife, APageOpenedWindowTakesItsScreenFromTheUrl) {
    CapturingLogger log("debug");
    struct {
        const char* url;
        int32_t screen;  // -1: none read
    } cases[] = {
        {"https://server.example:8443/viewer?screen=1", 1},
        {"https://server.example/viewer?screen=2&x=5", 2},
        {"https://server.example/viewer?w=1920&screen=3", 3},  // the item, not the first number
        {"https://server.example/viewer", -1},
        {"https://server.example/viewer?screen=abc", -1},
    };
    for (const auto& c : cases) {
        ClientGLWidget window(false);
        auto* plain = dynamic_cast<ClientPlainView*>(window.view());
        ASSERT_NE(nullptr, plain);
        plain->setPageUrl(QUrl(c.url));
        window.loadFinished(false);
        EXPECT_EQ(-1, window.screenId.load());
        window.loadFinished(true);
        window.loadFinished(true);  // a second load: same id, same title
        EXPECT_EQ(c.screen, window.screenId.load()) << c.url;
        if (c.screen < 0) {
            EXPECT_TRUE(window.windowTitle().isEmpty());
            continue;
        }
        EXPECT_EQ("GLWidget_" + std::to_string(window.getCanvasNumber()) + " (" +
                      std::to_string(c.screen) + ")",
                  window.name());
        const QString site = QUrl(c.url).toString(QUrl::RemovePath | QUrl::RemoveQuery);
        EXPECT_EQ("Screen " + QString::number(c.screen) + " - " + site + " - Ubo Skylattice Client",
                  window.windowTitle());
        EXPECT_EQ(&window, retrieveCanvas(c.screen, false));
    }
}

TEST(ClientGLWidgetThreads, FramesFromAWorkerRaceDeactivateClearAndClose) {
    CountingAllocator allocator;
    {
        ClientGLWidget window(false);
        ASSERT_TRUE(showReady(window, 24, 16));
        std::atomic<bool> stop{false};
        std::thread producer([&] {
            int i = 0;
            while (!stop.load()) {
                window.active.store(true);
                window.renderFrame(solidRgb(allocator, 24, 16, {i++ % 256, 0, 0}));
            }
        });
        std::thread stopper([&] {
            while (!stop.load()) window.deactivate();
        });
        for (int round = 0; round < 200; ++round) {
            window.grabFramebuffer();  // paints under the race
            if (round % 50 == 0) window.clearScreen();
            QApplication::processEvents();
        }
        window.close();
        for (int round = 0; round < 20; ++round) window.grabFramebuffer();
        stop.store(true);
        producer.join();
        stopper.join();
        window.deactivate();
    }
    EXPECT_EQ(0, allocator.outstanding());
}

}  // namespace
}  // namespace orv::test

int main(int argc, char** argv) { return orv::test::runGlTests(argc, argv); }
