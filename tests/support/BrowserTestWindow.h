// A plain widget that holds a browser view the way a render window does (the
// view as its only child, filling it), and records what the view asks of its
// window: viewport, clear colour, finished loads of a page-opened window and
// the screen number read from its URL. The remote frame size is set by the
// test.
//
// Threading: GUI thread (the frame size is atomic, as in a real window).
#pragma once

#include <atomic>
#include <vector>

#include <QColor>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include "client/web/ClientWebView.h"
#include "client/web/WebViewOwner.h"

namespace orv::test {

class BrowserTestWindow : public QWidget, public WebViewOwner {
public:
    explicit BrowserTestWindow(int windowId = 0);
    ~BrowserTestWindow() override;

    /// The view (null once it deleted itself).
    ClientWebView* view() const { return view_.data(); }

    QWidget* ownerWidget() override { return this; }
    ClientWebView* ownerView() override { return view_.data(); }
    void setViewport(int x, int y, int width, int height) override;
    void setClearColor(const QColor& color) override;
    int frameWidth() const override { return frameWidth_.load(); }
    int frameHeight() const override { return frameHeight_.load(); }
    void loadFinished(bool success) override;

    void setFrameSize(int width, int height) {
        frameWidth_.store(width);
        frameHeight_.store(height);
    }

    QRect viewport;
    int viewportCalls = 0;
    QColor clearColor;
    int clearColorCalls = 0;
    int loadFinishedCalls = 0;
    bool screenKnown = false;
    int screenNumber = 0;

    /// Every window the page-window factory made (they delete themselves on close).
    static std::vector<QPointer<BrowserTestWindow>>& pageWindows();
    /// Makes page-opened windows BrowserTestWindows.
    static void installPageWindowFactory();

private:
    QPointer<ClientWebView> view_;
    std::atomic<int> frameWidth_{0};
    std::atomic<int> frameHeight_{0};
};

}  // namespace orv::test
