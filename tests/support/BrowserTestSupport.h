// Helpers of the browser tests: waiting while the GUI thread's events run,
// running a page script and waiting for its answer, loading a page, and
// answering the modal dialogs the client opens.
//
// Threading: GUI thread (the test's main thread).
#pragma once

#include <functional>

#include <QString>
#include <QUrl>
#include <QVariant>

class QWebEnginePage;
class QWidget;
class ClientWebView;

namespace orv::test {

/// Runs the GUI thread's events until the condition holds; false after the time-out.
bool waitGui(const std::function<bool()>& condition, int timeoutMs = 20000);
/// Runs the GUI thread's events for a while.
void spinGui(int ms);
/// The script's result in the page's main world (invalid after the time-out).
QVariant runScript(QWebEnginePage* page, const QString& script, int timeoutMs = 20000);
/// Loads the URL through the view's loadUrl and waits for the page to finish
/// loading; false when it did not finish or failed.
bool loadAndWait(ClientWebView* view, const QUrl& url, int timeoutMs = 20000);
/// Waits until the view's current page has finished a load of a URL whose
/// text starts with `prefix`.
bool waitForPageUrl(ClientWebView* view, const QString& prefix, int timeoutMs = 20000);

/// Answers the next modal dialog whose object name is `objectName` with the
/// action, from within the dialog's own event loop. The returned function
/// tells whether it was answered.
std::function<bool()> answerModal(const QString& objectName, std::function<void(QWidget*)> action,
                                  int timeoutMs = 30000);
/// Withdraws every answer still waiting (so none reaches a later test's dialog).
void cancelModalAnswers();

}  // namespace orv::test
