#pragma once

// The process's one application-wide key filter: the Japanese Zenkaku/Hankaku
// key goes straight to the server as a key message, whichever window of the
// client has the focus.
//
// A key event visits several receivers (the window, the focus widget, its
// parents, the browser engine's re-send of keys the page left alone); the
// filter takes it only where the window system delivers it to a window, so
// each press and each release makes exactly one message, however many views
// are open.
//
// Lifetime: installed by the first view and kept for the process.
//
// Threading: GUI thread.

#include <QObject>

class ClientKeyFilter : public QObject {
    Q_OBJECT
public:
    /// Installs the filter on the application object once; later calls do nothing.
    static void install();

protected:
    /// Zenkaku/Hankaku: the key message, then false for a press (it goes on
    /// to its receiver) and true for a release (consumed).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ClientKeyFilter(QObject* parent);
};
