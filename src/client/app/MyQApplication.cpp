#include "client/app/MyQApplication.h"

#include "client/gl/ClientGLWidget.h"

MyQApplication::MyQApplication(int& argc, char** argv) : QApplication(argc, argv) {}

MyQApplication::~MyQApplication() {
    if (mainWindow != nullptr) {
        delete mainWindow;
        mainWindow = nullptr;
    }
}
