// The connect dialog's address history on disk.
#include <string>

#include <gtest/gtest.h>

#include "client/frontend/ConnectHistory.h"
#include "support/TempDir.h"

using orv::ConnectHistory;

TEST(ConnectHistory, KeepsAddressesNewestFirstWithoutSecretsAcrossRuns) {
    orv::test::TempDir dir;
    const std::string path = dir.file("sub/dir/connect-history");
    {
        ConnectHistory history(path);
        EXPECT_TRUE(history.load()) << "a missing file is an empty history";
        EXPECT_TRUE(history.entries().empty());
        EXPECT_TRUE(history.add("one.example"));
        EXPECT_TRUE(history.add("https://alice:s3cret@two.example:8443/app?ticket=t0ken#frag"));
        EXPECT_TRUE(history.add("https://one.example:443/"));  // the same as the first: moves up
    }
    const std::string file = orv::test::readWholeFile(path);
    EXPECT_EQ(file.find("s3cret"), std::string::npos);
    EXPECT_EQ(file.find("alice"), std::string::npos);
    EXPECT_EQ(file.find("t0ken"), std::string::npos);

    ConnectHistory again(path);
    ASSERT_TRUE(again.load());
    const std::vector<std::string> expected = {"https://one.example:443/", "https://two.example:8443/app"};
    EXPECT_EQ(again.entries(), expected);
}

TEST(ConnectHistory, KeepsAtMostTheLimitAndSkipsBadLines) {
    orv::test::TempDir dir;
    const std::string path = dir.file("connect-history");
    ASSERT_TRUE(orv::test::writeWholeFile(
        path, "\nftp://bad.example/\n" + std::string(5000, 'x') + "\nhttp://kept.example/\r\nhttp://kept.example/\n"));
    ConnectHistory history(path);
    ASSERT_TRUE(history.load());
    EXPECT_EQ(history.entries(), std::vector<std::string>{"http://kept.example:80/"});

    for (int i = 0; i < 30; ++i) history.add("host" + std::to_string(i) + ".example");
    EXPECT_EQ(history.entries().size(), ConnectHistory::MAX_ENTRIES);
    EXPECT_EQ(history.entries().front(), "https://host29.example:443/");
    ConnectHistory reread(path);
    ASSERT_TRUE(reread.load());
    EXPECT_EQ(reread.entries(), history.entries());
}

TEST(ConnectHistory, AnUnwritableFileKeepsTheListInMemory) {
    orv::test::TempDir dir;
    // A regular file as the parent directory: not even root can write below it.
    ASSERT_TRUE(orv::test::writeWholeFile(dir.file("blocker"), "x"));
    ConnectHistory history(dir.file("blocker/connect-history"));
    EXPECT_FALSE(history.add("one.example"));
    EXPECT_EQ(history.entries(), std::vector<std::string>{"https://one.example:443/"});
    EXPECT_FALSE(history.add("not a url ftp://"));
}
