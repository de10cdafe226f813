#include "support/BrowserTestSupport.h"

#include <memory>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWidget>

#include "client/web/ClientWebView.h"

namespace orv::test {

bool waitGui(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        // No event loop runs the deferred deletions of the test's thread.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

void spinGui(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

QVariant runScript(QWebEnginePage* page, const QString& script, int timeoutMs) {
    auto done = std::make_shared<bool>(false);
    auto result = std::make_shared<QVariant>();
    page->runJavaScript(script, [done, result](const QVariant& value) {
        *result = value;
        *done = true;
    });
    waitGui([done] { return *done; }, timeoutMs);
    return *result;
}

namespace {
bool waitLoad(ClientWebView* view, const std::function<void()>& start, const QString& prefix, int timeoutMs) {
    auto finished = std::make_shared<int>(0);  // 1 ok, -1 failed
    QMetaObject::Connection connection;
    auto watch = [&]() {
        QObject::disconnect(connection);
        connection = QObject::connect(view->page(), &QWebEnginePage::loadFinished, view, [finished, view, prefix](bool ok) {
            if (prefix.isEmpty() || view->page()->url().toString().startsWith(prefix)) *finished = ok ? 1 : -1;
        });
    };
    if (start) start();
    watch();
    QWebEnginePage* watched = view->page();
    const bool ended = waitGui(
        [&] {
            if (view->page() != watched) {  // a new page since: follow it
                watched = view->page();
                watch();
            }
            return *finished != 0;
        },
        timeoutMs);
    QObject::disconnect(connection);
    return ended && *finished == 1;
}
}  // namespace

bool loadAndWait(ClientWebView* view, const QUrl& url, int timeoutMs) {
    return waitLoad(view, [view, url] { view->loadUrl(url); }, QString(), timeoutMs);
}

bool waitForPageUrl(ClientWebView* view, const QString& prefix, int timeoutMs) {
    return waitLoad(view, nullptr, prefix, timeoutMs);
}

std::function<bool()> answerModal(const QString& objectName, std::function<void(QWidget*)> action, int timeoutMs) {
    auto answered = std::make_shared<bool>(false);
    auto* timer = new QTimer(qApp);
    timer->setObjectName("modalAnswer");
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, objectName, action, answered, elapsed, timeoutMs] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal->objectName() == objectName) {
            timer->stop();
            timer->deleteLater();
            *answered = true;
            action(modal);
        } else if (elapsed->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
    return [answered] { return *answered; };
}

void cancelModalAnswers() {
    for (QTimer* timer : qApp->findChildren<QTimer*>("modalAnswer", Qt::FindDirectChildrenOnly)) {
        timer->stop();
        timer->deleteLater();
    }
}

}  // namespace orv::test
