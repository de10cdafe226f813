#include "client/web/ClientKeyFilter.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include "client/NativeClient/core/NativeClient.h"

ClientKeyFilter::ClientKeyFilter(QObject* parent) : QObject(parent) {}

void ClientKeyFilter::install() {
    static ClientKeyFilter* filter = nullptr;
    QCoreApplication* app = QCoreApplication::instance();
    if (filter != nullptr || app == nullptr) return;
    filter = new ClientKeyFilter(app);
    app->installEventFilter(filter);
}

bool ClientKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !watched->isWindowType())
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Zenkaku_Hankaku) return QObject::eventFilter(watched, event);
    const Qt::KeyboardModifiers mods = key->modifiers();
    const bool keyUp = type == QEvent::KeyRelease;
    orv::NativeClient::instance()->sendKey("Backquote", "ZenkakuHankaku", keyUp, mods & Qt::ShiftModifier,
                                           mods & Qt::ControlModifier, mods & Qt::AltModifier,
                                           mods & Qt::MetaModifier);
    return keyUp;
}
