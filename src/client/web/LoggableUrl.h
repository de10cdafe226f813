#pragma once

// URLs as the client's log lines show them.
//
// A link of the product's scheme can carry passwords in its query, and any
// URL can carry user information: log lines show neither.
//
// Threading: pure function, any thread.

#include <string>

#include <QUrl>

/// The URL's text without user information, with the values of the query
/// items "password" and "broker-password" removed.
std::string loggableUrl(const QUrl& url);
