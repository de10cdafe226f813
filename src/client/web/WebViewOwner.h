#pragma once

// What a browser view needs of the render window that holds it: the window
// itself (for the mirrored window calls), the video viewport and clear colour
// that follow the page, the size of the last remote frame, the pair that full
// screen saves, and the hook for a window that a page opened.
//
// The render window implements it; tests use a plain widget. A process-wide
// factory makes the hidden render window of a page-opened window.
//
// Threading: GUI thread, except frameWidth and frameHeight, which the window
// keeps in atomics that its frame hand-over writes on other threads.

#include <functional>

#include <QByteArray>
#include <QColor>

class ClientWebView;
class QWidget;

class WebViewOwner {
public:
    virtual ~WebViewOwner();

    /// The window as a widget: shown, hidden, sized and titled with the view.
    virtual QWidget* ownerWidget() = 0;
    /// The view the window holds (null once it is gone).
    virtual ClientWebView* ownerView() = 0;
    /// The video viewport in window pixels, origin at the bottom left.
    virtual void setViewport(int x, int y, int width, int height) = 0;
    /// The colour drawn where no video is.
    virtual void setClearColor(const QColor& color) = 0;
    /// The size of the last video frame the window received; 0 before the first.
    virtual int frameWidth() const = 0;
    virtual int frameHeight() const = 0;
    /// Called on every finished load of a page-opened window's page.
    virtual void loadFinished(bool success) = 0;

    /// The window's own flags and geometry as full screen saved them.
    unsigned savedWindowFlags = 0xffffffffu;
    QByteArray savedGeometry;

    /// Makes a new hidden render window in the ordinary mode, with a view of
    /// its own, for a window that a page opens; null when none can be made.
    using Factory = std::function<WebViewOwner*()>;
    static void setPageWindowFactory(Factory factory);
    static WebViewOwner* createPageWindow();
};
