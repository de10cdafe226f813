// The client program: start-up, the first window and the Qt event loop.
//
// Order: the root check comes first, before the client initialisation, so a
// refused start has no side effect (no configuration or log file written, no
// USB proxy started). Then the initialisation (options, configuration,
// logging, decoders, TLS, the first page), Qt's preparation, buffering, the
// OpenGL probe (or the quick OpenGL test, which ends the program), the
// central event thread and the js-bridge, and the first window in connect
// mode, which is the canvas of screen id -1.

#include <unistd.h>

#include <cstdlib>
#include <string>

#include <QCoreApplication>
#include <QMessageBox>
#include <QSurfaceFormat>

#include "client/NativeClient/core/ClientInitialization.h"
#include "client/NativeClient/core/JsBridge.h"
#include "client/NativeClient/core/NativeClient.h"
#include "client/NativeClient/core/NativeClientCanvasRegistry.h"
#include "client/NativeClient/core/StartupOptions.h"
#include "client/app/MyQApplication.h"
#include "client/app/RootCheck.h"
#include "client/frontend/ClientWebViewConnect.h"
#include "client/frontend/ConnectDialog.h"
#include "client/frontend/ConnectFrontEnd.h"
#include "client/frontend/ConnectSession.h"
#include "client/gl/ClientGLVersion.h"
#include "client/gl/ClientGLWidget.h"
#include "client/web/ClientProtocolHandler.h"
#include "client/web/ClientWebView.h"
#include "common/config/ClientSettings.h"
#include "common/core/OrvLogger.h"
#include "common/system/OrvPaths.h"
#include "common/system/OrvVersion.h"

namespace {

constexpr const char* kProductName = "Ubo Skylattice Client";
constexpr const char* kApplicationName = "vsl-client";

[[noreturn]] void refuseRoot(int& argc, char** argv) {
    const std::string line = std::string(ROOT_REFUSAL_TITLE) + ".  " + ROOT_REFUSAL_TEXT;
    orv::logCritical(line);
    // The box needs a display; without one the line above is all there is.
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && *display != '\0') {
        QApplication app(argc, argv);
        QMessageBox::critical(nullptr, ROOT_REFUSAL_TITLE, ROOT_REFUSAL_TEXT, QMessageBox::Ok);
        QCoreApplication::exit(-2);
    }
    std::exit(-2);
}

}  // namespace

int main(int argc, char** argv) {
    if (mustRefuseRoot(geteuid(), std::getenv("QTWEBENGINE_DISABLE_SANDBOX"))) refuseRoot(argc, argv);

    const std::string startLine = std::string(kProductName) + " " + orv::getClientVersion() + " started with PID " +
                                  std::to_string(static_cast<long long>(getpid()));
    const std::string executableDirectory = orv::getApplicationDirectory(argv[0]);

    orv::setSessionResetHandler(&resetServerInformation);
    const bool initialized = orv::initializeClient(startLine, kApplicationName, executableDirectory, argc, argv);
    // What start-up decided becomes the session's.
    setHasConnectUrl(!orv::startupConnectUrl().empty());
    if (!orv::startupBrokerUrl().empty()) setSessionBrokerUrl(QUrl(QString::fromStdString(orv::startupBrokerUrl())));

    QSurfaceFormat format;
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QSurfaceFormat::setDefaultFormat(format);
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling, true);
    // The browser views and the OpenGL windows share their contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    createClientProtocolHandler();

    MyQApplication app(argc, argv);
    QCoreApplication::setApplicationName(kProductName);
    QCoreApplication::setApplicationVersion(QString::fromStdString(orv::getClientVersion()));

    ORV_LOG_DEBUG(std::string("Started native client, based on QT ") + qVersion());
    const bool enabled = QCoreApplication::testAttribute(Qt::AA_EnableHighDpiScaling);
    const bool disabled = QCoreApplication::testAttribute(Qt::AA_DisableHighDpiScaling);
    ORV_LOG_DEBUG(std::string("AA_EnableHighDpiScaling is ") + (enabled ? "enabled" : "disabled"));
    if (enabled && disabled) orv::logWarning("AA_DisableHighDpiScaling is enabled");
    if (!enabled && !disabled) orv::logWarning("AA_DisableHighDpiScaling is disabled");

    if (!orv::configDoubleBuffering.get()) {
        QSurfaceFormat single = QSurfaceFormat::defaultFormat();
        single.setSwapBehavior(QSurfaceFormat::SingleBuffer);
        QSurfaceFormat::setDefaultFormat(single);
        ORV_LOG_DEBUG("Using single buffering");
    } else {
        ORV_LOG_DEBUG("Using double buffering");
    }

    if (!checkOpenGLVersion()) {
        if (!showOpenGLWarning()) {
            ORV_LOG_DEBUG("User abort");
            std::exit(-1);
        }
        orv::startupWarningText = "WARNING: OpenGL support missing";
        orv::configNativeDecoding.setValue(false);
    }

    installClientViews();
    setScreenClosedHandler([](int32_t screenId) { orv::NativeClient::instance()->screenClosed(screenId); });

    if (orv::startupOptions.runOpenGLTest) {
        orv::logNotice("Running quick OpenGL tests");
        mainWindow = new ClientGLWidget(false);
        mainWindow->show();
        if (mainWindow->runQuickTests(orv::startupOptions.openGLTestColourFormat)) {
            orv::logNotice("No OpenGL problems detected");
            std::exit(0);
        }
        orv::logCritical("OpenGL problems detected, check log");
        std::exit(-1);
    }

    orv::NativeClient::instance()->start(-1);

    if (initialized && orv::configNativeDecoding.get()) {
        static orv::JsBridge bridge;
        jsBridge = &bridge;
        if (jsBridge->startJsBridgeServer()) {
            orv::configNativeDecoding.setValue(true);
        } else {
            jsBridge = nullptr;
            orv::configNativeDecoding.setValue(false);
            orv::logWarning("Failed to bridge components, no native decoding available");
        }
    } else {
        orv::configNativeDecoding.setValue(false);
        orv::logInfo("No native decoding available");
    }

    mainWindow = new ClientGLWidget(true);
    ORV_LOG_DEBUG("Starting native client UI");
    if (needsConnectDialog()) {
        ORV_LOG_DEBUG("Initializing connect dialog");
        if (auto* view = dynamic_cast<ClientWebViewConnect*>(mainWindow->view()))
            connectAttempt(view->connectDialog(), QUrl());
    }
    QObject::connect(&app, &QCoreApplication::aboutToQuit, mainWindow, &ClientGLWidget::cleanup);
    mainWindow->setScreenId(-1);
    orv::addCanvas(mainWindow);

    return app.exec();
}
