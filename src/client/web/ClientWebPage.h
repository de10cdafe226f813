#pragma once

// The page class of every browser view. It decides each navigation (the
// window stays on the broker's and the one server's pages; the broker hands
// the session over to the server; the server's scheme and port are recorded
// for the native connections), gives a page-opened window a render window of
// its own, logs the page's console and asks the user about certificate
// errors.
//
// Trust: only main-frame pages hand the session over or set the server's
// scheme and port, and only over http or https; a server page must match the
// server's scheme, host and port. A certificate the user accepts is recorded
// for the host whose certificate failed, so the native connections accept
// exactly that certificate. Log lines show URLs without secrets.
//
// Threading: GUI thread. httpsSession and sessionPort are atomics that the
// server connection's threads read.

#include <atomic>
#include <cstdint>
#include <string>

#include <QWebEnginePage>

class ClientWebView;

namespace orv {
/// The server is reached over HTTPS (true) or HTTP; true until the first server page.
extern std::atomic<bool> httpsSession;
/// The server's port from the last accepted server page; 0 until the first.
extern std::atomic<int32_t> sessionPort;
}  // namespace orv

class ClientWebPage : public QWebEnginePage {
public:
    /// A page on the profile, owned by `parent` (the view that made it).
    ClientWebPage(int id, QWebEngineProfile* profile, QObject* parent);
    ~ClientWebPage() override;

    /// "WebPage_" and the id.
    std::string logName() const;

    /// Sets the page's nativeClientBrokerURL (JSON-encoded) and PAGE_MAX_RETRY_SECONDS.
    void setBrokerUrl(const QUrl& brokerUrl);

    /// The navigation decision; true lets the navigation go on.
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    /// True to load despite the error: the session ignores certificate errors,
    /// or the user proceeds (which records the certificate for its host).
    bool certificateError(const QWebEngineCertificateError& error) override;

protected:
    /// The page of a new hidden render window that loads this page's URL.
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                  const QString& sourceId) override;

private:
    ClientWebView* clientView() const;
    bool serverPage(const QUrl& url, bool isMainFrame);
    bool brokerPage(const QUrl& url, bool isMainFrame);
    void rejectAndHide();
    void showOwnerWindow();

    const int id;
};
