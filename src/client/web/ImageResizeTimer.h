#pragma once

// The 500 ms timer of a browser view that watches the size of the remote
// frames of its window: when it changes and the page has a canvas, the window
// is fitted to the page's content, or maximised when that nearly fills the
// screen.
//
// Ownership: a child of its view, which it finds through parent().
//
// Threading: GUI thread. Page answers arrive later; each re-tests the view.

#include <QTimer>

class ClientWebView;

class ImageResizeTimer : public QTimer {
    Q_OBJECT
public:
    explicit ImageResizeTimer(ClientWebView* view);

    /// Fits the window to the page's content (or only updates the zoom in full screen).
    void autoResizeWindow();

public slots:
    /// On every tick: a change of the remote frame size starts an auto-resize.
    void handleImageResize();

private:
    ClientWebView* view() const;
};
