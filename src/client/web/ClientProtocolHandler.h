#pragma once

// The product's own URL scheme, "vsl": a link vsl://host[:port]/path?query
// names a server page with credentials and options for it. The handler takes
// them into the session state and redirects the browser to the same host,
// port and path over https (or http on port 80 without "secure"), with no
// query.
//
// Trust: a link is page content. Passwords are taken from it only over an
// https broker connection, and "ignoreSSLError" is never taken from a link:
// certificate errors are ignored only by the command line or the settings.
// The scheme is registered without local-file access and with the page's
// content security policy in force, since the handler only redirects.
//
// Lifetime: one handler for the process, made before the Qt application
// object (the engine registers schemes only then) and never deleted.
//
// Threading: GUI thread.

#include <QUrl>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

class QWebEngineProfile;
class QWebEngineUrlRequestJob;

class ClientProtocolHandler : public QWebEngineUrlSchemeHandler {
public:
    /// Registers the scheme "vsl" with the engine.
    explicit ClientProtocolHandler(QObject* parent = nullptr);
    ~ClientProtocolHandler() override;

    /// Answers one request: not found for an invalid URL or another scheme,
    /// denied for a method other than GET, else the redirect of translateUrl.
    void requestStarted(QWebEngineUrlRequestJob* job) override;

    /// False, with an error line, for an invalid URL or a scheme other than "vsl".
    static bool validateUrl(const QUrl& url);
    /// The redirect target; stores the link's credentials in the session.
    static QUrl translateUrl(const QUrl& url);

    QWebEngineUrlScheme scheme;
};

/// The process's handler; null until createClientProtocolHandler.
extern ClientProtocolHandler* clientProtocolHandler;

/// Makes the handler once (before the Qt application object exists).
void createClientProtocolHandler();
/// Installs the handler for "vsl" on the profile.
void installClientProtocolHandler(QWebEngineProfile* profile);
