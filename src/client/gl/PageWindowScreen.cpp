#include "client/gl/PageWindowScreen.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include <QUrlQuery>

namespace {
// strtol's reading: leading blanks and a sign allowed, digits up to the first
// other character; at least one digit and no overflow.
bool leadingInt(const std::string& text, int& value) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(begin, &end, 10);
    if (end == begin || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) return false;
    value = static_cast<int>(parsed);
    return true;
}
}  // namespace

bool screenNumberFromUrl(const QUrl& url, int& screen) {
    const QUrlQuery query(url);
    if (query.hasQueryItem("screen")) return leadingInt(query.queryItemValue("screen").toStdString(), screen);
    const std::string text = url.toString().toStdString();
    const std::string::size_type eq = text.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    return leadingInt(text.substr(eq + 1), screen);
}
