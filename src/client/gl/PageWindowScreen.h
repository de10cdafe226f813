#pragma once

// The remote screen a page-opened window shows, read from its page's URL.
//
// The page names it in the query item "screen" ("...?w=1920&screen=2" shows
// screen 2). A URL without that item gives the number at the start of the
// text after the first "=", as older pages write it ("...?2").
//
// Threading: pure function, any thread.

#include <QUrl>

/// True with the number in `screen` when the URL names one in the int range.
bool screenNumberFromUrl(const QUrl& url, int& screen);
