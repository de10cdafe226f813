#include "client/gl/ClientGLVersion.h"

#include "common/core/OrvLogger.h"

#include <Poco/Exception.h>
#include <Poco/NumberParser.h>

#include <QMessageBox>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPushButton>
#include <QWindow>

#include <cctype>
#include <memory>

int glVersionMajor = 0;
int glVersionMinor = 0;
std::string glVersionText;

namespace {

constexpr int REQUIRED_MAJOR = 2;
constexpr int REQUIRED_MINOR = 1;

// The number a version part starts with: the whole part when it is an
// integer, else its leading digits; -1 when it starts with none.
int leadingNumber(const std::string& part) {
    try {
        return Poco::NumberParser::parse(part);
    } catch (const Poco::Exception&) {
        // "1.2" of a release number, or vendor words: keep the leading digits.
    }
    std::size_t digits = 0;
    while (digits < part.size() && std::isdigit(static_cast<unsigned char>(part[digits]))) ++digits;
    if (digits == 0 || digits > 9) return -1;  // none, or beyond any version
    try {
        return Poco::NumberParser::parse(part.substr(0, digits));
    } catch (const Poco::Exception&) {
        return -1;
    }
}

}  // namespace

bool readOpenGLVersionText(const std::string& text, int& major, int& minor) {
    major = 0;
    minor = 0;
    const std::size_t blank = text.find(' ');
    if (blank == std::string::npos) return false;
    const std::string number = text.substr(0, blank);
    const std::size_t dot = number.find('.');
    if (dot == std::string::npos) return false;
    const int readMajor = leadingNumber(number.substr(0, dot));
    const int readMinor = leadingNumber(number.substr(dot + 1));
    if (readMajor < 0 || readMinor < 0) return false;  // version unknown
    major = readMajor;
    minor = readMinor;
    return true;
}

bool checkOpenGLVersion() {
    QOpenGLContext context;
    if (!context.create()) {
        orv::logWarning("Can't create an OpenGL context");
        glVersionMajor = 0;
        glVersionMinor = 0;
        glVersionText.clear();
    } else {
        QWindow window;
        window.setSurfaceType(QSurface::OpenGLSurface);
        window.create();
        context.makeCurrent(&window);
        QOpenGLFunctions* gl = context.functions();
        GLint major = 0;
        GLint minor = 0;
        gl->glGetIntegerv(GL_MAJOR_VERSION, &major);
        gl->glGetIntegerv(GL_MINOR_VERSION, &minor);
        // A context before 3.0 refuses these queries with an error; clear it.
        while (gl->glGetError() != GL_NO_ERROR) {
        }
        glVersionMajor = major;
        glVersionMinor = minor;
        const GLubyte* version = gl->glGetString(GL_VERSION);
        glVersionText = version != nullptr ? reinterpret_cast<const char*>(version) : "";
        context.doneCurrent();
        window.destroy();
    }
    if (glVersionMajor == 0 && !glVersionText.empty()) {
        readOpenGLVersionText(glVersionText, glVersionMajor, glVersionMinor);
    }
    if (glVersionMajor > 0) {
        orv::logNotice("OpenGL Version: " + std::to_string(glVersionMajor) + "." +
                       std::to_string(glVersionMinor));
    } else {
        orv::logError("OpenGL Version pre 2.1");
    }
    if (!glVersionText.empty()) {
        ORV_LOG_DEBUG("Found OpenGL version string '" + glVersionText + "'.");
    } else {
        orv::logError("Can't determine OpenGL Version.");
    }
    return glVersionMajor > REQUIRED_MAJOR ||
           (glVersionMajor == REQUIRED_MAJOR && glVersionMinor >= REQUIRED_MINOR);
}

std::string openGLWarningText() {
    std::string text = "OpenGL version " + std::to_string(REQUIRED_MAJOR) + "." +
                       std::to_string(REQUIRED_MINOR) +
                       " is required for optimal graphics performance.  ";
    if (glVersionMajor > 0) {
        text += "Found OpenGL version '" + std::to_string(glVersionMajor) + "." +
                std::to_string(glVersionMinor) + "'";
    } else {
        text += "Found OpenGL version earlier than 2.1";
    }
    text += ".\n\n";
    text +=
        "You may continue without OpenGL support, but performance will suffer.  If you are "
        "running on a virtual machine, make sure video hardware acceleration is turned on.\n\n";
    return text;
}

bool showOpenGLWarning() {
    QMessageBox box(QMessageBox::Warning, "Can't use OpenGL for graphics",
                    QString::fromStdString(openGLWarningText()), QMessageBox::NoButton, nullptr);
    box.addButton("Proceed without OpenGL support", QMessageBox::AcceptRole);
    QPushButton* abort = box.addButton("Abort", QMessageBox::RejectRole);
    box.setDefaultButton(abort);
    box.exec();
    return box.clickedButton() != abort;
}

ClientGLVersion::ClientGLVersion(QWidget* parent) : QOpenGLWidget(parent) {
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
}

ClientGLVersion::~ClientGLVersion() { ORV_LOG_DEBUG("ClientGLVersion deleted"); }

void ClientGLVersion::initializeGL() { initializeOpenGLFunctions(); }
