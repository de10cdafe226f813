#include "client/web/ClientWebView.h"

#include <cmath>

#include <Poco/File.h>
#include <Poco/Path.h>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QSysInfo>
#include <QWebEngineCookieStore>
#include <QWebEngineDownloadItem>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include "client/NativeClient/core/JsBridge.h"
#include "client/NativeClient/core/NativeClient.h"
#include "client/frontend/ConnectSession.h"
#include "client/web/ClientKeyFilter.h"
#include "client/web/ClientProtocolHandler.h"
#include "client/web/ClientWebPage.h"
#include "client/web/ImageResizeTimer.h"
#include "client/web/LoggableUrl.h"
#include "client/web/PageScriptText.h"
#include "client/web/WebViewOwner.h"
#include "common/config/ClientSettings.h"
#include "common/config/ConfigCookies.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"
#include "common/net/OrvMessageTypes.h"
#include "common/system/OrvFileCheck.h"
#include "common/system/OrvVersion.h"
#include "common/virtualhere/VhIntegration.h"

orv::JsBridge* jsBridge = nullptr;

namespace {

constexpr const char* kProductName = "Ubo Skylattice Client";
constexpr int kClientMajorVersion = 16;
constexpr int kClientMinorVersion = 0;
// The protocol minor version the server connection compares with the server's.
constexpr int kProtocolMinorVersion = 0;

const char* const kRenderWidgetClass = "QtWebEngineCore::RenderWidgetHostViewQtDelegateWidget";

QString buildUserAgent() {
    QString agent = QString(kProductName).remove(" ");
    agent += "/" + QString::number(kClientMajorVersion) + "." + QString::number(kClientMinorVersion);
    agent += " (Linux " + QSysInfo::productVersion() + "; ";
    const bool native = orv::configNativeDecoding.get();
    agent += native ? "decoder:Native" : "decoder:WebGL";
    agent += "; ";
    if (native) agent += "bridgePort:" + QString::number(orv::jsBridgePort.load());
    agent += ") OrvNet/" + QString::number(orv::ORV_MESSAGE_FORMAT_VERSION) + "." +
             QString::number(kProtocolMinorVersion);
    agent += " " + QWebEngineProfile::defaultProfile()->httpUserAgent();
    agent += orv::vhIntegrationEnabled.load() ? " USB" : " NoUSB";
    return agent;
}

// The server's session cookie must come from the server's host: a cookie
// of another site must not choose what the native connection sends.
bool cookieFromServerHost(const QNetworkCookie& cookie) {
    const QString host = getServerUrl().host(QUrl::FullyDecoded).toLower();
    if (host.isEmpty()) return false;
    QString domain = cookie.domain().toLower();
    if (domain.startsWith('.')) {
        domain.remove(0, 1);
        return !domain.isEmpty() && (host == domain || host.endsWith("." + domain));
    }
    return host == domain;
}

// The process-wide initial window geometry record.
struct InitialGeometry {
    bool saved = false;
    Qt::WindowFlags viewFlags;
    int width = 0;
    int height = 0;
    Qt::WindowFlags ownerFlags;
};
InitialGeometry initialGeometry;

}  // namespace

ClientWebView::ClientWebView(QWidget* parent, WebViewOwner* owner, int windowId)
    : QWebEngineView(parent), owner_(owner), windowId(windowId) {
    if (owner_ != nullptr) ownerWidget_ = owner_->ownerWidget();
    redrawTimer.setInterval(1000);
    redrawTimer.setSingleShot(true);
    connect(&redrawTimer, &QTimer::timeout, this, &ClientWebView::redrawWindow);

    if (orv::configPersistentStorage.get()) {
        profile = QWebEngineProfile::defaultProfile();
        const std::string path = Poco::Path::dataHome() + "ubo-skylattice-client";
        try {
            if (orv::checkFileAttributes(path, orv::IS_DIRECTORY) != orv::CHECK_OK) Poco::File(path).createDirectories();
            profile->setCachePath(QString::fromStdString(path));
            profile->setPersistentStoragePath(QString::fromStdString(path));
            ORV_LOG_DEBUG_C(orv::LOG_COPY | orv::LOG_PASTE, logName() + ": Using " + path + " as client storage");
        } catch (...) {
            ORV_LOG_WARNING_C(orv::LOG_COPY | orv::LOG_PASTE,
                              logName() + ": Couldn't create directory " + path + ", no permanent storage available");
        }
    } else {
        profile = new QWebEngineProfile(static_cast<QObject*>(nullptr));
        ownsProfile = true;
    }
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);

    const QString agent = buildUserAgent();
    ORV_LOG_DEBUG(logName() + ": Setting httpUserAgent: '" + agent.toStdString() + "'");
    profile->setHttpUserAgent(agent);

    connect(profile, &QWebEngineProfile::downloadRequested, this, &ClientWebView::downloadRequest);
    QWebEngineSettings* settings = profile->settings();
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::WebGLEnabled, true);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, true);
    installClientProtocolHandler(profile);
    ClientKeyFilter::install();
    startResizeTimer();
    ORV_LOG_DEBUG(logName() + ": Created ClientWebView");

    if (cookieStore == nullptr) {
        cookieStore = profile->cookieStore();
        cookieConnection = connect(cookieStore, &QWebEngineCookieStore::cookieAdded, this, &ClientWebView::cookieAdded);
        ORV_LOG_DEBUG(logName() + ": Cookie store signal handler added");
        cookieStore->loadAllCookies();
    }
    if (orv::configKioskModeEnabled.get()) {
        ORV_LOG_DEBUG(logName() + ": Enabling fullscreen (kiosk mode)");
        enableFullScreen();
    }
}

ClientWebView::~ClientWebView() {
    ORV_LOG_DEBUG(logName() + ": Deleting ClientWebView");
    shutdown();
    blockSignals(true);
    if (cookieStore != nullptr) disconnect(cookieConnection);
    disconnect(profile, nullptr, this, nullptr);
    // The pages go first, while the view is whole: their pending script
    // answers run now and find it closing. An own profile outlives them.
    const QList<QWebEnginePage*> pages = findChildren<QWebEnginePage*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWebEnginePage* page : pages) delete page;
    if (ownsProfile) delete profile;
}

std::string ClientWebView::logName(int windowId) { return "WebView_" + std::to_string(windowId); }

QUrl ClientWebView::pageUrl() const { return page() != nullptr ? page()->url() : QUrl(); }

QColor ClientWebView::pageBackgroundColor() const {
    return page() != nullptr ? page()->backgroundColor() : QColor(Qt::white);
}

void ClientWebView::setPageBackgroundColor(const QColor& color) { page()->setBackgroundColor(color); }

WebViewOwner* ClientWebView::owner() const { return ownerWidget_.isNull() ? nullptr : owner_; }

QWidget* ClientWebView::ownerWindow() const { return owner_ == nullptr ? nullptr : ownerWidget_.data(); }

void ClientWebView::loadUrl(const QUrl& url) {
    auto* page = new ClientWebPage(windowId, profile, this);
    setPage(page);
    connect(page, SIGNAL(loadFinished(bool)), this, SLOT(handleLoadFinished(bool)));
    connect(page, SIGNAL(loadStarted()), this, SLOT(handleLoadStarted()));
    connect(page, SIGNAL(fullScreenRequested(QWebEngineFullScreenRequest)), this,
            SLOT(acceptFullScreen(QWebEngineFullScreenRequest)));
    ORV_LOG_DEBUG_C(orv::LOG_SMGNT | orv::LOG_QTGUI, logName() + ": Attempting URL: " + loggableUrl(url));
    page->load(url);
}

void ClientWebView::handleLoadStarted() {}

void ClientWebView::handleLoadFinished(bool) {
    requestJSTransparency();
    updateWindowTitle(page()->url());
    if (orv::configKioskModeEnabled.get()) {
        runScript("$(\"#fullscreen\").hide();");
        runScript("kioskmode=true;");
        ORV_LOG_DEBUG(logName() + ": Enabled kioskmode on client page " + loggableUrl(page()->url()));
    }
}

void ClientWebView::cookieAdded(QNetworkCookie cookie) {
    const QByteArray name = cookie.name();
    if (name != QByteArray::fromStdString(orv::getSessionCookieName(true)) &&
        name != QByteArray::fromStdString(orv::getSessionCookieName(false)))
        return;
    if (!cookieFromServerHost(cookie)) {
        ORV_LOG_DEBUG_C(orv::LOG_SMGNT, logName() + ": Ignoring session cookie of domain '" +
                                            cookie.domain().toStdString() + "'");
        return;
    }
    ORV_LOG_DEBUG_C(orv::LOG_SMGNT, logName() + ": Setting session information");
    orv::sessionCookieValue.set(cookie.value().toStdString());
}

void ClientWebView::downloadRequest(QWebEngineDownloadItem* download) {
    orv::logNotice("Received download request '" + download->downloadFileName().toStdString() + "'");
    // The user chooses where the file goes, or refuses it; it is never opened.
    QFileDialog dialog(this, "Save Download",
                       QDir(download->downloadDirectory()).filePath(download->downloadFileName()));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setObjectName("downloadSaveDialog");
    const bool quitOnClose = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(false);
    const int answer = dialog.exec();
    QApplication::setQuitOnLastWindowClosed(quitOnClose);
    const QStringList chosen = dialog.selectedFiles();
    if (answer != QDialog::Accepted || chosen.isEmpty() || chosen.first().isEmpty()) {
        orv::logNotice("Download of '" + download->downloadFileName().toStdString() + "' refused");
        download->cancel();
        return;
    }
    const QFileInfo target(chosen.first());
    download->setDownloadDirectory(target.absolutePath());
    download->setDownloadFileName(target.fileName());
    download->accept();
    orv::logNotice("Saving download to '" + download->downloadDirectory().toStdString() + "/" +
                   download->downloadFileName().toStdString() + "'");
}

void ClientWebView::cleanup() {
    ORV_LOG_DEBUG(logName() + ": Cleanup called");
    orv::NativeClient::instance()->stopNativeClient();
    if (jsBridge != nullptr) jsBridge->stopJsBridgeServer();
    jsBridge = nullptr;
}

void ClientWebView::runScript(const QString& script) { page()->runJavaScript(script); }

// --- keyboard filter and context menu ---

bool ClientWebView::event(QEvent* event) {
    // The engine's render widget is still being built when it is added, so
    // its class shows only once it is polished.
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished) {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child != nullptr && qstrcmp(child->metaObject()->className(), kRenderWidgetClass) == 0)
            child->installEventFilter(this);
    }
    return QWebEngineView::event(event);
}

bool ClientWebView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && hasFocus()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F11 && (key->modifiers() & Qt::ControlModifier)) {
            toggleFullScreenFromKey();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
    if (event->type() == QEvent::Paint && qstrcmp(watched->metaObject()->className(), kRenderWidgetClass) == 0)
        queryCanvasGeometry();
    return QObject::eventFilter(watched, event);
}

void ClientWebView::toggleFullScreenFromKey() {
    if (closing) return;
    if (fullScreen) {
        ORV_LOG_DEBUG("Disable FullScreen Requested");
        disableFullScreen();
    } else {
        ORV_LOG_DEBUG("Enable FullScreen Requested");
        enableFullScreen();
    }
    runScript("document.dispatchEvent(new Event('mozfullscreenchange'));");
}

void ClientWebView::contextMenuEvent(QContextMenuEvent* event) {
    // Back and forward are known by their page actions: their texts differ
    // between Qt versions ("&Back", "Back").
    QMenu* menu = page()->createStandardContextMenu();
    const QAction* back = page()->action(QWebEnginePage::Back);
    const QAction* forward = page()->action(QWebEnginePage::Forward);
    const QList<QAction*> actions = menu->actions();
    for (QAction* action : actions) {
        if (action != back && action != forward) menu->removeAction(action);
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// --- full screen ---

void ClientWebView::setJSFullScreenProperty(bool on) {
    page()->runJavaScript(QString("document.mozFullScreen = ") + (on ? "true" : "false") + ";\n" +
                              "document.mozFullscreenElement = " + (on ? "document.body" : "null") + ";\n",
                          [](const QVariant&) {});
}

void ClientWebView::showFullScreenControls(bool showHint) {
    ORV_LOG_DEBUG("ClientDebug: showFullScreenControls()");
    if (orv::configKioskModeEnabled.get()) return;
    fullScreenControlsEnabled = true;
    const QString common =
        "z-index: 2147483647; position: absolute; left: 50%; transform: translateX(-50%); font-family: Arial, "
        "sans-serif; font-size: 20px; background-color: rgba(51, 51, 51, 0.8); color: rgba(241, 241, 241, 1.0); ";
    QString hint = "top: 42px; padding: 16px 32px; pointer-events: none; ";
    if (!showHint) hint += "display: none; ";
    const QString key = "border: solid 2px; padding: 8px; ";
    const QString button =
        QString("box-sizing: border-box; top: -") + "84" + "px; width: " + "42" + "px; height: " + "42" +
        "px; border-width: 11px; border-style: solid; border-color: #333; border-radius: 100%; background: "
        "linear-gradient(-45deg, transparent 0%, transparent 46%, white 46%,  white 56%,transparent 56%, "
        "transparent 100%), linear-gradient(45deg, transparent 0%, transparent 46%, white 46%,  white "
        "56%,transparent 56%, transparent 100%); background-color: #333; box-shadow: 0px 0px 5px 2px rgba(0, 0, 0, "
        "0.5); transition: all 0.3s ease; ";
    QString script =
        "function __NativeClientFullScreenControl() {  this.destroy = function(id) {    let widget = "
        "document.getElementById(id);    if (widget) {      if (widget.timer) {        clearTimeout(widget.timer);   "
        "   }      widget.remove();    }  };  this.destroy('__ncfsExitBtn');  this.exitBtn = "
        "document.createElement('button');  this.exitBtn.id = '__ncfsExitBtn';  this.exitBtn.style.cssText = '";
    script += common + button;
    script +=
        "';  document.body.appendChild(this.exitBtn);  this.exitBtn.addEventListener('click', function(e) {    "
        "document.documentElement.requestFullscreen();  });  this.dialog = document.createElement('span');  "
        "this.dialog.id = '__ncfsDialog';  this.dialog.style.cssText = '";
    script += common + hint;
    script += "';  this.dialog.innerHTML = 'Press <span id=\"__ncfsHighlight\">Ctrl + F11</span> to exit full "
              "screen';  this.dialog.timer = setTimeout(function() {    this.destroy('__ncfsDialog');  "
              "}.bind(this), 4000);  document.body.appendChild(this.dialog);  this.highlight = "
              "document.getElementById('__ncfsHighlight');  this.highlight.style.cssText = '";
    script += key;
    script +=
        "';  this.mouseMoveHandler = function(e) {    if (e.clientY === 0) {      this.destroy('__ncfsDialog');      "
        "this.exitBtn = document.getElementById('__ncfsExitBtn');      if (this.exitBtn) {        "
        "setTimeout(function() { this.exitBtn.style.transform = 'translate(-50%, 300%)' }.bind(this), 0);        if "
        "(this.exitBtn.timer) {          clearTimeout(this.exitBtn.timer);        }        this.exitBtn.timer = "
        "setTimeout(function() {          this.exitBtn.style.transform = 'translate(-50%, -300%)';        "
        "}.bind(this), 4000);      }    } else if (e.clientY >= ";
    script += "126";
    script +=
        ") {      this.exitBtn = document.getElementById('__ncfsExitBtn');      if (this.exitBtn.timer) {        "
        "clearTimeout(this.exitBtn.timer);      }      setTimeout(function() { this.exitBtn.style.transform = "
        "'translate(-50%, -300%)' }.bind(this), 0);    }  }.bind(this);  document.addEventListener('mousemove', "
        "this.mouseMoveHandler);};var __NCFSControl = new __NativeClientFullScreenControl();";
    runScript(script);
}

void ClientWebView::hideFullScreenControls() {
    ORV_LOG_DEBUG("ClientDebug: hideFullScreenControls()");
    if (!fullScreenControlsEnabled) {
        ORV_LOG_DEBUG("ClientDebug: fullscreencontrols not enabled.");
        return;
    }
    runScript("(function () {  if (__NCFSControl) {    __NCFSControl.destroy('__ncfsDialog');    "
              "__NCFSControl.destroy('__ncfsExitBtn');    document.removeEventListener('mousemove', "
              "__NCFSControl.mouseMoveHandler);    delete __NCFSControl;    delete __NativeClientFullScreenControl;  "
              "}})();");
}

void ClientWebView::enableFullScreen() {
    ORV_LOG_DEBUG("ClientDebug: enableFullScreen()");
    ORV_LOG_DEBUG(logName() + ": Enable FullScreen");
    setJSFullScreenProperty(true);
    // Only the normal window's state is worth restoring: a second call while
    // in full screen keeps what the first one saved.
    const bool wasFullScreen = fullScreen;
    fullScreen = true;
    if (!wasFullScreen) {
        savedWindowFlags = static_cast<unsigned>(windowFlags());
        savedGeometry = saveGeometry();
        if (QWidget* window = ownerWindow()) {
            owner_->savedWindowFlags = static_cast<unsigned>(window->windowFlags());
            owner_->savedGeometry = window->saveGeometry();
        }
    }
    showFullScreenWindow();
    showFullScreenControls(true);
}

void ClientWebView::disableFullScreen() {
    ORV_LOG_DEBUG(logName() + ": Disable FullScreen");
    setJSFullScreenProperty(false);
    fullScreen = false;
    setWindowFlags(Qt::WindowFlags(savedWindowFlags));
    restoreGeometry(savedGeometry);
    if (QWidget* window = ownerWindow()) {
        window->setWindowFlags(Qt::WindowFlags(owner_->savedWindowFlags));
        window->restoreGeometry(owner_->savedGeometry);
    }
    showNormalWindow();
    hideFullScreenControls();
}

void ClientWebView::acceptFullScreen(QWebEngineFullScreenRequest request) {
    ORV_LOG_DEBUG(logName() + ": FullScreen Change Request");
    setJSFullScreenProperty(!fullScreen);
    request.accept();
    request.reject();
    if (fullScreen) {
        disableFullScreen();
    } else {
        enableFullScreen();
    }
}

void ClientWebView::updateZoomFactor() {
    double factor = 1.0;
    WebViewOwner* o = owner();
    if (fullScreen && o != nullptr && screen() != nullptr) {
        const QRect geometry = screen()->geometry();
        const double xRatio = static_cast<double>(geometry.width()) / o->frameWidth();
        const double yRatio = static_cast<double>(geometry.height()) / o->frameHeight();
        if (xRatio < 1.0 || yRatio < 1.0) factor = std::min(xRatio, yRatio);
    }
    page()->setZoomFactor(factor);
}

bool ClientWebView::saveInitialGeometry() {
    if (initialGeometry.saved) return false;
    ORV_LOG_TRACE(logName() + ": Saving initial geometry");
    initialGeometry.saved = true;
    initialGeometry.viewFlags = windowFlags();
    initialGeometry.width = geometry().width();
    initialGeometry.height = geometry().height();
    QWidget* window = ownerWindow();
    initialGeometry.ownerFlags = window != nullptr ? window->windowFlags() : Qt::WindowFlags();
    return true;
}

void ClientWebView::revertToInitialGeometry(bool useSavedValues) {
    ORV_LOG_DEBUG(logName() + ": Setting screen to initial size");
    setJSFullScreenProperty(false);
    fullScreen = false;
    showNormalWindow();
    hideFullScreenControls();
    setWindowFlags(initialGeometry.viewFlags);
    QWidget* window = ownerWindow();
    if (window != nullptr) window->setWindowFlags(initialGeometry.ownerFlags);
    int width = 780;
    int height = 560;
    if (useSavedValues) {
        width = initialGeometry.width;
        height = initialGeometry.height;
        ORV_LOG_DEBUG("ClientDebug: " + logName() + ": Setting window to saved values " + std::to_string(width) + "x" +
                      std::to_string(height));
    } else {
        ORV_LOG_DEBUG("ClientDebug: " + logName() + ": Setting window to defaulted setting (signout)");
    }
    resize(width, height);
    if (window != nullptr) window->resize(width, height);
}

// --- canvas geometry, transparency, auto-resize ---

void ClientWebView::queryCanvasGeometry() {
    if (closing) return;
    QPointer<ClientWebView> guard(this);
    page()->runJavaScript(
        "if (document.getElementById('canvas')) {  var r = "
        "document.getElementById('canvas').getBoundingClientRect();  JSON.stringify({left: r.left, top: r.top, "
        "bottom: r.bottom, width: r.width, height: r.height});}",
        [guard](const QVariant& result) {
            if (guard.isNull() || guard->closing) return;
            WebViewOwner* o = guard->owner();
            if (o == nullptr) return;
            const int windowHeight = o->ownerWidget()->height();
            if (result.isNull() || !result.isValid()) {
                o->setViewport(0, windowHeight, 0, 0);
                return;
            }
            const QJsonObject rect = QJsonDocument::fromJson(result.toString().toUtf8()).object();
            const double zoom = guard->zoomFactor();
            auto scaled = [&rect, zoom](const char* name) {
                return static_cast<int>(std::lround(rect.value(name).toDouble(0.0) * zoom));
            };
            const int left = scaled("left");
            const int bottom = scaled("bottom");
            o->setViewport(left, windowHeight - bottom, scaled("width"), scaled("height"));
            o->ownerWidget()->update();
        });
}

void ClientWebView::requestJSTransparency() {
    QPointer<ClientWebView> guard(this);
    page()->runJavaScript(
        "JSON.stringify((function(rgb) {  var colors = ['red', 'green', 'blue', 'alpha'];  var colorArr = "
        "rgb.slice(rgb.indexOf('(') + 1, rgb.indexOf(')')).split(', ');  var obj = new Object();  "
        "colorArr.forEach((k, i) => {    if (Number.isInteger(k)) k = parseInt(k);    else if "
        "(!isNaN(parseFloat(k))) k = parseInt(k);    obj[colors[i]] = k;  });  return "
        "obj;})(window.getComputedStyle(document.getElementsByTagName('body')[0]).getPropertyValue('background-"
        "color')));",
        [guard](const QVariant& result) {
            if (guard.isNull() || guard->closing || result.isNull() || !result.isValid()) return;
            try {
                ORV_LOG_TRACE(guard->logName() + ": background-color msg: '" + result.toString().toStdString() + "'");
                WebViewOwner* o = guard->owner();
                if (o == nullptr) return;
                const QJsonObject rgb = QJsonDocument::fromJson(result.toString().toUtf8()).object();
                if (!rgb.contains("red") || !rgb.contains("green") || !rgb.contains("blue")) return;
                auto component = [&rgb](const char* name) {
                    const QJsonValue v = rgb.value(name);
                    const double d = v.toDouble(0.0);
                    return v.isDouble() && d == std::floor(d) ? static_cast<int>(d) : 0;
                };
                QColor color(component("red"), component("green"), component("blue"));
                if (rgb.contains("alpha")) color.setAlphaF(rgb.value("alpha").toDouble(0.0));
                o->setClearColor(color);
            } catch (...) {
                orv::logWarning("Can't set new clear color.  Unable to fetch webpage background color.");
            }
        });
    page()->runJavaScript(
        "if (typeof enableTransparency !== 'undefined') {  enableTransparency();  true;} else {  false;}",
        [guard](const QVariant& result) {
            if (guard.isNull() || guard->closing || result.isNull() || !result.isValid()) return;
            ORV_LOG_DEBUG(result.toBool() ? "enableTransparency() called" : "enableTransparency() NOT called");
        });
}

void ClientWebView::startResizeTimer() {
    ORV_LOG_DEBUG(logName() + ": Starting resize timer");
    resizeTimer = new ImageResizeTimer(this);
    connect(resizeTimer, &QTimer::timeout, resizeTimer, &ImageResizeTimer::handleImageResize);
    resizeTimer->start(500);
}

void ClientWebView::stopResizeTimer() {
    if (resizeTimer == nullptr) return;
    ORV_LOG_DEBUG(logName() + ": Stopping resize timer");
    resizeTimer->stop();
    delete resizeTimer;
    resizeTimer = nullptr;
}

void ClientWebView::resizeWindow(int width, int height) {
    ORV_LOG_DEBUG(logName() + ": Resize window to: " + std::to_string(width) + " x " + std::to_string(height));
    resize(width, height);
    if (QWidget* window = ownerWindow()) window->resize(width, height);
    if (fullScreen) {
        setJSFullScreenProperty(true);
        enableFullScreen();
    }
}

void ClientWebView::redrawWindow() {
    if (closing) return;
    if (fullScreen) {
        updateZoomFactor();
        return;
    }
    ORV_LOG_DEBUG(logName() + ": Redrawing window");
    hide();
    showWindow();
}

// --- page form helpers ---

void ClientWebView::setElementValueById(const std::string& id, const std::string& value, const std::string& focusId) {
    const QString x = scriptStringLiteral(id);
    QString script = "if (document.getElementById(" + x + ")) { document.getElementById(" + x +
                     ").value = " + scriptStringLiteral(value) + ";";
    if (!focusId.empty()) script += "  document.getElementById(" + scriptStringLiteral(focusId) + ").focus();";
    script += "}";
    runScript(script);
}

void ClientWebView::setElementValueByName(const std::string& name, const std::string& value,
                                          const std::string& focusName) {
    const QString x = scriptStringLiteral(name);
    QString script = "if (document.getElementsByName(" + x + ").length > 0) { document.getElementsByName(" + x +
                     ")[0].value = " + scriptStringLiteral(value) + ";";
    if (!focusName.empty())
        script += "  document.getElementsByName(" + scriptStringLiteral(focusName) + ")[0].focus();";
    script += "}";
    runScript(script);
}

void ClientWebView::clickElementById(const std::string& id) {
    const QString x = scriptStringLiteral(id);
    runScript("if (document.getElementById(" + x + ")) { document.getElementById(" + x + ").click(); }");
}

void ClientWebView::clickElementByName(const std::string& name) {
    const QString x = scriptStringLiteral(name);
    runScript("if (document.getElementsByName(" + x + ").length > 0) { document.getElementsByName(" + x +
              ")[0].click(); }");
}

// --- mirrored window operations ---

void ClientWebView::applyWindowFlags(Qt::WindowFlags flags) {
    setWindowFlags(flags);
    if (QWidget* window = ownerWindow()) window->setWindowFlags(flags);
}

void ClientWebView::showFullScreenWindow() {
    showFullScreen();
    if (QWidget* window = ownerWindow()) window->showFullScreen();
    updateZoomFactor();
}

void ClientWebView::showMaximizedWindow() {
    showMaximized();
    if (QWidget* window = ownerWindow()) window->showMaximized();
    updateZoomFactor();
}

void ClientWebView::showMinimizedWindow() {
    showMinimized();
    if (QWidget* window = ownerWindow()) window->showMinimized();
    updateZoomFactor();
}

void ClientWebView::showNormalWindow() {
    showNormal();
    if (QWidget* window = ownerWindow()) window->showNormal();
    updateZoomFactor();
}

void ClientWebView::showWindow() {
    show();
    if (QWidget* window = ownerWindow()) window->show();
    updateZoomFactor();
}

void ClientWebView::setMinimumWindowSize(const QSize& size) {
    setMinimumSize(size);
    if (QWidget* window = ownerWindow()) window->setMinimumSize(size);
}

void ClientWebView::setMinimumWindowSize(int width, int height) { setMinimumWindowSize(QSize(width, height)); }

void ClientWebView::setMaximumWindowSize(const QSize& size) {
    setMaximumSize(size);
    if (QWidget* window = ownerWindow()) window->setMaximumSize(size);
}

void ClientWebView::setMaximumWindowSize(int width, int height) { setMaximumWindowSize(QSize(width, height)); }

void ClientWebView::setTitle(const QString& title) {
    setWindowTitle(title);
    if (QWidget* window = ownerWindow()) window->setWindowTitle(title);
}

void ClientWebView::moveWindow(const QPoint& position) {
    move(position);
    if (QWidget* window = ownerWindow()) window->move(position);
}

void ClientWebView::moveWindow(int x, int y) { moveWindow(QPoint(x, y)); }

void ClientWebView::adjustWindowSize() {
    adjustSize();
    if (QWidget* window = ownerWindow()) window->adjustSize();
}

void ClientWebView::setFixedWindowSize(int width, int height) {
    ORV_LOG_DEBUG(logName() + ": SetFixedSize of window to: " + std::to_string(width) + " x " +
                  std::to_string(height));
    setFixedSize(width, height);
    if (QWidget* window = ownerWindow()) window->setFixedSize(width, height);
}

void ClientWebView::updateWindowTitle(const QUrl& url) {
    // A password in the URL's user information is not shown.
    QString title = url.toString(QUrl::RemovePassword) + " - " + kProductName + " " +
                    QString::fromStdString(orv::getClientVersion());
    if (!orv::startupWarningText.empty()) title = QString::fromStdString(orv::startupWarningText) + "  -  " + title;
    setTitle(title);
}

void ClientWebView::shutdown() {
    closing = true;
    owner_ = nullptr;
    ownerWidget_.clear();
    stopResizeTimer();
    redrawTimer.stop();
}

bool needsConnectDialog() {
    if (hasConnectUrl()) return false;
    return !isBrokerMode();
}
