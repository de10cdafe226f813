#pragma once

// The connect dialog: asks for a server address when start-up was given none
// (or the given one failed), with the addresses connected to before
// (ConnectHistory) in an editable list.
//
// Connect fetches the page at the address (ConnectFrontEnd's fetcher, with
// its time-outs): a server's page becomes the session's server and loads in
// the connect view; a broker's sign-in page switches broker mode on and loads
// the broker. Either way the address joins the history and the dialog
// closes; otherwise it shows why and stays open. Cancel while the view shows
// no page ends the program (there is nothing to show).
//
// A start-up error (setConnectDialogError) is shown once, the next time the
// dialog is laid out.
//
// Threading: GUI thread only.

#include <QDialog>
#include <QUrl>

#include "client/frontend/ConnectHistory.h"

class ClientWebViewConnect;
class QComboBox;
class QLabel;
class QPushButton;

class ConnectDialog : public QDialog {
    Q_OBJECT
public:
    explicit ConnectDialog(ClientWebViewConnect* view, const std::string& historyPath = orv::ConnectHistory::defaultPath());

    void setAddress(const QString& address);
    QString address() const;
    /// The text shown as the dialog's error (empty: none).
    QString errorText() const;
    const orv::ConnectHistory& history() const { return history_; }

public slots:
    /// The Connect button: true when the address led to a page.
    bool attemptConnect();
    void reject() override;

signals:
    void connectedTo(QUrl url, bool broker);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showError(const QString& text);

    ClientWebViewConnect* view_;
    orv::ConnectHistory history_;
    QComboBox* addressBox_;
    QLabel* errorLabel_;
    QPushButton* connectButton_;
};

/// Puts the address into the dialog and shows it.
void connectAttempt(ConnectDialog* dialog, const QUrl& address);
