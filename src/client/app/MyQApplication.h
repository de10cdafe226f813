#pragma once

// The program's application object. It owns the first window (`mainWindow`)
// and deletes it when it is destroyed, after the event loop has returned.
//
// Threading: GUI thread only.

#include <QApplication>

class MyQApplication : public QApplication {
    Q_OBJECT
public:
    MyQApplication(int& argc, char** argv);
    ~MyQApplication() override;
};
