#pragma once

// The session state of the current server and broker, with the page tests the
// browser views ask before each navigation.
//
// The connect view and the connect dialog (ClientWebViewConnect.h,
// ConnectDialog.h) keep it; the broker's sign-in form is filled by the
// handler the program installs (the browser views sit above this library).
//
// Secrets: the passwords are kept in memory only; no line shows them.
//
// Threading: GUI thread for the navigation tests; the texts and flags are
// guarded, so the server connection's threads may read them too.

#include <string>

#include <QString>
#include <QUrl>

class ClientWebView;

/// True when a valid connect URL was given at start-up.
bool hasConnectUrl();
/// Records whether a valid connect URL was given at start-up.
void setHasConnectUrl(bool given);

/// True once a broker URL has been stored for the session.
bool isBrokerMode();
/// True in broker mode when the broker URL's scheme is "https" (case-sensitive).
bool isBrokerHttps();
/// Stores the session's broker URL (an empty URL leaves broker mode).
void setSessionBrokerUrl(const QUrl& url);
QUrl getBrokerUrl();

/// In broker mode: true for a URL of the broker's host (fully decoded, exact)
/// whose last path component is none of "signin.html", "signout.html" and
/// "ubo-skylattice.html". False for an empty URL and outside broker mode.
bool allowBrokerNavigation(const QUrl& url);
/// The broker's start page: a broker page without the query item "r" whose
/// path is the root or "index.pl".
bool isLeostreamStartPage(const QUrl& url);
/// A broker page whose path contains "logout".
bool isLeostreamLogoutPage(const QUrl& url);

std::string getUserName();
std::string getPassword();
std::string getBrokerUserName();
std::string getBrokerPassword();
void setUserName(const std::string& name);
void setPassword(const std::string& password);
void setBrokerUserName(const std::string& name);
void setBrokerPassword(const std::string& password);

/// The session's ignore-certificate flag: `Client.IgnoreCertificateError` when
/// the server information is reset, or what start-up set for the run.
void setIgnoreSslError(bool ignore);
bool getIgnoreSslError();

/// Fills and submits the broker's sign-in form in the view's page, through
/// the installed handler (nothing but a log line without one).
void signIntoBroker(ClientWebView* view, const std::string& user, const std::string& password);
using BrokerSignInHandler = void (*)(ClientWebView* view, const std::string& user, const std::string& password);
/// Installs the sign-in handler; GUI thread, before the first window.
void setBrokerSignInHandler(BrokerSignInHandler handler);
/// Puts the broker user name and password back to their configured values.
void resetSessionBroker();
bool isConnectedToBroker();
void setConnectedToBroker();
void setDisconnectedFromBroker();

/// Normalises the text (https when no scheme is given; only http and https;
/// the scheme's default port and the path "/" filled in) and stores it as the
/// session's server URL, handing it to the central event thread. False with
/// the error text, the old URL kept, when the text is not accepted.
bool setCurrentServerUrl(const QString& url, QString& errorText);
QUrl getServerUrl();
QString getServerUrlString();

/// True when the URL names the server's origin: the same scheme, host (fully
/// decoded) and port (the scheme's default when none is named) as the
/// session's server URL. On false the debug line "Rejecting navigation.Url
/// must be from sign - in host : '<server host>'".
bool isFromSignInHost(const QUrl& url);

/// Forgets the server and the broker: no server URL, not in broker mode, not
/// connected to it, credentials and the ignore-certificate flag back to their
/// configured values.
void resetServerInformation();
