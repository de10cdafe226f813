#include "client/web/ImageResizeTimer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QScreen>
#include <QWebEnginePage>
#include <algorithm>
#include <cstdlib>

#include "client/web/ClientWebView.h"
#include "client/web/WebViewOwner.h"
#include "common/core/OrvLogger.h"

namespace {
int jsonInt(const QJsonObject& object, const char* name) {
    const QJsonValue value = object.value(name);
    if (!value.isDouble()) return 0;
    const double d = value.toDouble();
    return d == static_cast<double>(static_cast<int>(d)) ? static_cast<int>(d) : 0;
}
}  // namespace

ImageResizeTimer::ImageResizeTimer(ClientWebView* view) : QTimer(view) {}

ClientWebView* ImageResizeTimer::view() const { return qobject_cast<ClientWebView*>(parent()); }

void ImageResizeTimer::handleImageResize() {
    ClientWebView* v = view();
    if (v == nullptr || v->isClosing() || v->owner() == nullptr) return;
    const int width = v->owner()->frameWidth();
    const int height = v->owner()->frameHeight();
    if (width <= 0 || height <= 0) return;
    if (width == v->lastFrameWidth && height == v->lastFrameHeight) return;
    ORV_LOG_DEBUG(v->logName() + ": Detected canvas resize from " + std::to_string(v->lastFrameWidth) + ", " +
                  std::to_string(v->lastFrameHeight) + " to " + std::to_string(width) + ", " +
                  std::to_string(height));
    v->lastFrameWidth = width;
    v->lastFrameHeight = height;
    v->restartRedrawTimer();
    autoResizeWindow();
}

void ImageResizeTimer::autoResizeWindow() {
    ClientWebView* v = view();
    if (v == nullptr || v->isClosing()) return;
    if (v->isFullScreen()) {
        v->updateZoomFactor();
        return;
    }
    QPointer<ClientWebView> guard(v);
    v->page()->runJavaScript(
        "if (document.body && document.getElementById('canvas')) {  JSON.stringify({'hasCanvas': 1});} else {  "
        "JSON.stringify({'hasCanvas': 0});}",
        [guard](const QVariant& result) {
            if (guard.isNull() || guard->isClosing() || result.isNull() || !result.isValid()) return;
            ClientWebView* view = guard.data();
            const QJsonObject probe = QJsonDocument::fromJson(result.toString().toUtf8()).object();
            if (jsonInt(probe, "hasCanvas") != 1) {
                ORV_LOG_DEBUG("Skipping view autoresize");
                return;
            }
            ORV_LOG_DEBUG("Attempting view autoresize");
            const QSize restore = view->size();
            view->resizeWindow(1, 1);
            view->page()->runJavaScript(
                "if (document.body) {  var _b = document.body;  if (typeof OverlayScrollbars !== 'undefined') {    "
                "var _osb = OverlayScrollbars(document.body);    if (typeof _osb !== 'undefined') {      var "
                "_ossize = _osb.getState().contentScrollSize;      JSON.stringify({scrollWidth: _ossize.width, "
                "scrollHeight: _ossize.height});    }  }}",
                [guard, restore](const QVariant& sizeResult) {
                    if (guard.isNull()) return;
                    ClientWebView* view = guard.data();
                    if (view->isClosing() || sizeResult.isNull() || !sizeResult.isValid()) {
                        view->resizeWindow(restore.width(), restore.height());
                        return;
                    }
                    const QJsonObject size = QJsonDocument::fromJson(sizeResult.toString().toUtf8()).object();
                    const double zoom = view->zoomFactor();
                    const int docWidth = static_cast<int>(jsonInt(size, "scrollWidth") * zoom);
                    const int docHeight = static_cast<int>(jsonInt(size, "scrollHeight") * zoom);
                    if (docWidth == 0 || docHeight == 0) {
                        ORV_LOG_DEBUG("Cancelling autoresize - document width or height is zero");
                        view->resizeWindow(restore.width(), restore.height());
                        return;
                    }
                    const QRect screen = view->screen()->geometry();
                    const int sw = screen.width();
                    const int sh = screen.height();
                    if (docWidth > sw - 40 && docHeight > sh - 40) {
                        view->hide();
                        view->resizeWindow(restore.width(), restore.height());
                        view->showMaximizedWindow();
                        return;
                    }
                    view->hide();
                    view->showNormalWindow();
                    const int newWidth = std::min(docWidth, sw);
                    const int newHeight = std::min(docHeight, sh);
                    if (std::abs(newWidth - view->width()) > 1 || std::abs(newHeight - view->height()) > 1)
                        view->resizeWindow(newWidth, newHeight);
                    else
                        view->resizeWindow(restore.width(), restore.height());
                });
        });
}
