#include "client/frontend/ConnectDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/frontend/ClientWebViewConnect.h"
#include "client/frontend/ConnectFrontEnd.h"
#include "client/frontend/ConnectSession.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"

namespace {

// The address as messages may show it: no user information or query.
std::string shownAddress(const std::string& address) {
    const std::string stored = orv::ConnectHistory::storedForm(address);
    return stored.empty() ? std::string("(invalid address)") : stored;
}

}  // namespace

ConnectDialog::ConnectDialog(ClientWebViewConnect* view, const std::string& historyPath)
    : QDialog(nullptr), view_(view), history_(historyPath) {
    setObjectName("connectDialog");
    setWindowTitle("Connect - Ubo Skylattice Client");
    history_.load();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Server or connection broker address:", this));
    addressBox_ = new QComboBox(this);
    addressBox_->setObjectName("connectAddress");
    addressBox_->setEditable(true);
    addressBox_->setInsertPolicy(QComboBox::NoInsert);
    addressBox_->setMinimumContentsLength(40);
    for (const std::string& entry : history_.entries()) addressBox_->addItem(QString::fromStdString(entry));
    addressBox_->setEditText(QString());
    layout->addWidget(addressBox_);
    errorLabel_ = new QLabel(this);
    errorLabel_->setObjectName("connectError");
    errorLabel_->setStyleSheet("color: #b00020;");
    errorLabel_->setWordWrap(true);
    errorLabel_->hide();
    layout->addWidget(errorLabel_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    connectButton_ = buttons->addButton("Connect", QDialogButtonBox::AcceptRole);
    connectButton_->setObjectName("connectButton");
    connectButton_->setDefault(true);
    connect(connectButton_, &QPushButton::clicked, this, &ConnectDialog::attemptConnect);
    connect(buttons, &QDialogButtonBox::rejected, this, &ConnectDialog::reject);
    layout->addWidget(buttons);
}

void ConnectDialog::setAddress(const QString& address) { addressBox_->setEditText(address); }

QString ConnectDialog::address() const { return addressBox_->currentText(); }

QString ConnectDialog::errorText() const { return errorLabel_->isHidden() ? QString() : errorLabel_->text(); }

void ConnectDialog::showError(const QString& text) {
    errorLabel_->setText(text);
    errorLabel_->setVisible(!text.isEmpty());
}

void ConnectDialog::showEvent(QShowEvent* event) {
    const std::string pending = orv::takeConnectDialogError();
    if (!pending.empty()) showError(QString::fromStdString(pending));
    QDialog::showEvent(event);
}

bool ConnectDialog::attemptConnect() {
    const std::string text = address().trimmed().toStdString();
    if (text.empty()) {
        showError("Enter the address of a server or a connection broker.");
        return false;
    }
    std::string normalized;
    std::string error;
    if (!orv::normalizeServerAddress(text, normalized, error)) {
        showError(QString::fromStdString(error));
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::string page;
    const bool fetched = orv::fetchPage(normalized, page);
    QApplication::restoreOverrideCursor();
    if (!fetched) {
        const std::string message = "Can't access server, URL '" + shownAddress(text) + "'";
        ORV_LOG_ERROR_C(orv::LOG_NET, message);
        showError(QString::fromStdString(message));
        return false;
    }
    QUrl target;
    bool broker = false;
    if (orv::isServerUrl(normalized, page)) {
        QString serverError;
        if (!setCurrentServerUrl(QString::fromStdString(normalized), serverError)) {
            showError(serverError);
            return false;
        }
        target = getServerUrl();
        ORV_LOG_NOTICE_C(orv::LOG_NET, "Using URL '" + shownAddress(text) + "' to connect to remote server");
    } else if (orv::probeBrokerUrl(normalized, page)) {
        target = QUrl(QString::fromStdString(normalized));
        setSessionBrokerUrl(target);
        broker = true;
        ORV_LOG_NOTICE_C(orv::LOG_NET, "Using connection broker, URL '" + shownAddress(text) + "'");
    } else {
        const std::string message = "URL '" + shownAddress(text) + "' can't be reached.";
        orv::logError(message);
        showError(QString::fromStdString(message));
        return false;
    }
    history_.add(text);
    addressBox_->clear();
    for (const std::string& entry : history_.entries()) addressBox_->addItem(QString::fromStdString(entry));
    showError(QString());
    if (view_ != nullptr) view_->loadUrl(target);
    emit connectedTo(target, broker);
    accept();
    return true;
}

void ConnectDialog::reject() {
    QDialog::reject();
    // Nothing to show without a page: the program ends.
    if (view_ != nullptr && view_->pageUrl().isEmpty()) QCoreApplication::quit();
}

void connectAttempt(ConnectDialog* dialog, const QUrl& address) {
    if (dialog == nullptr) return;
    dialog->setAddress(address.toString());
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}
