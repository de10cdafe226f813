#pragma once

// The OpenGL version probe of the start-up and the warning shown when the
// machine offers less than OpenGL 2.1.
//
// checkOpenGLVersion makes a context and a window of its own, reads the
// version numbers (GL_MAJOR_VERSION / GL_MINOR_VERSION, or the GL_VERSION text
// when a context does not know those queries) and keeps them in the three
// values below for showOpenGLWarning.
//
// Threading: GUI thread only, after the application object exists and its
// default surface format is set, before other threads use OpenGL.

#include <QOpenGLFunctions_2_0>
#include <QOpenGLWidget>

#include <string>

// The probe's results: 0, 0 and empty until it ran, or when nothing was read.
extern int glVersionMajor;
extern int glVersionMinor;
extern std::string glVersionText;

// True when OpenGL 2.1 or later is offered; fills the three values above.
bool checkOpenGLVersion();

// Reads the numbers of a GL_VERSION text such as "2.1 Mesa 9.0.1": the part
// before the first blank, major before its first ".", minor after it (leading
// digits each, so "2.1.2 NVIDIA" reads 2 and 1). False, with both 0, when the
// text has no blank or no number before a ".".
bool readOpenGLVersionText(const std::string& text, int& major, int& minor);

// The text of the warning box, from glVersionMajor and glVersionMinor.
std::string openGLWarningText();

// Shows the modal warning: true when the user chose to go on without OpenGL,
// false for "Abort" (the default button).
bool showOpenGLWarning();

// A frameless OpenGL widget for version questions; nothing creates it.
class ClientGLVersion : public QOpenGLWidget, protected QOpenGLFunctions_2_0 {
    Q_OBJECT
public:
    explicit ClientGLVersion(QWidget* parent = nullptr);
    ~ClientGLVersion() override;

protected:
    void initializeGL() override;
};
