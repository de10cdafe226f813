#include "client/web/LoggableUrl.h"

#include <QUrlQuery>

std::string loggableUrl(const QUrl& url) {
    QUrl shown(url);
    shown.setUserInfo(QString());
    if (shown.hasQuery()) {
        QUrlQuery query(shown);
        bool changed = false;
        for (const char* secret : {"password", "broker-password"}) {
            const QString name = QString::fromLatin1(secret);
            if (!query.hasQueryItem(name)) continue;
            const int count = query.allQueryItemValues(name).size();
            query.removeAllQueryItems(name);
            for (int i = 0; i < count; ++i) query.addQueryItem(name, QString());
            changed = true;
        }
        if (changed) shown.setQuery(query);
    }
    return shown.toString().toStdString();
}
