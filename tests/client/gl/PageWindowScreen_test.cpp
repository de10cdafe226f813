#include <gtest/gtest.h>

#include <QUrl>

#include "client/gl/PageWindowScreen.h"

namespace {

TEST(PageWindowScreen, ScreenNumberComesFromTheScreenItem) {
    struct Row {
        const char* url;
        bool known;
        int screen;
    } rows[] = {
        {"https://srv.example/?w=1920&screen=2", true, 2},
        {"https://srv.example/?screen=3&w=1920", true, 3},
        {"https://srv.example/?screen=-1", true, -1},
        {"https://srv.example/?screen=x", false, 0},
        {"https://srv.example/?5", false, 0},
        {"https://srv.example/?s=4&x=9", true, 4},  // no "screen" item: the number after the first "="
        {"https://srv.example/?s= 7th", true, 7},
        {"https://srv.example/?s=99999999999", false, 0},
    };
    for (const Row& row : rows) {
        int screen = 0;
        EXPECT_EQ(screenNumberFromUrl(QUrl(row.url), screen), row.known) << row.url;
        if (row.known) {
            EXPECT_EQ(screen, row.screen) << row.url;
        }
    }
}

}  // namespace
