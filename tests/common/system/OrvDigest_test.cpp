#include "common/system/OrvDigest.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace orv {
namespace {

constexpr const char* kEmptyMd5 = "d41d8cd98f00b204e9800998ecf8427e";

TEST(Md5, Texts) {
    struct Case {
        std::string text;
        const char* digest;
    };
    const Case cases[] = {
        {"", kEmptyMd5},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
        {std::string("abc\0def", 7), "900150983cd24fb0d6963f7d28e17f72"},  // up to the first NUL
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(textMd5Hex(c.text), c.digest);
        EXPECT_EQ(textMd5Hex(c.text.c_str()), c.digest);
    }
    // Longer than 256 bytes with blanks: every byte counts.
    std::string longText;
    for (int i = 0; i < 50; ++i) longText += "word one ";
    std::string changed = longText;
    changed.back() = 'x';
    EXPECT_EQ(textMd5Hex(longText).size(), 32u);
    EXPECT_NE(textMd5Hex(longText), textMd5Hex(changed));
    EXPECT_EQ(textMd5Hex(longText), textMd5Hex(longText.c_str()));
    // The known digest of those 450 bytes: no blank is skipped, nothing is cut.
    EXPECT_EQ(textMd5Hex(longText), "5db39a5622740c773f90f4e22b767f17");
}

TEST(Md5, Files) {
    test::TempDir dir;
    ASSERT_TRUE(test::writeWholeFile(dir.file("empty"), ""));
    ASSERT_TRUE(test::writeWholeFile(dir.file("abc"), "abc"));
    std::string big(200000, 'q');
    big[123456] = 'z';
    ASSERT_TRUE(test::writeWholeFile(dir.file("big"), big));
    ASSERT_EQ(::symlink(dir.file("abc").c_str(), dir.file("link").c_str()), 0);
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);

    EXPECT_EQ(fileMd5Hex(dir.file("empty")), kEmptyMd5);
    EXPECT_EQ(fileMd5Hex(dir.file("abc")), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(fileMd5Hex(dir.path() + "//./abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(fileMd5Hex(dir.file("link")), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(fileMd5Hex(dir.file("big")), textMd5Hex(big));
    // White space and line ends are content like any other byte.
    ASSERT_TRUE(test::writeWholeFile(dir.file("blanks"), " lead\tand\n two  blanks \r\n\n"));
    EXPECT_EQ(fileMd5Hex(dir.file("blanks")), "eb2c8fa65bf00010a95d371b5c514e34");
    EXPECT_EQ(fileMd5Hex(dir.file("missing")), "");
    EXPECT_EQ(fileMd5Hex(dir.file("fifo")), kEmptyMd5);  // returns without waiting for a writer
}

TEST(TempFileName, FreshTokenPerCall) {
    const std::string pid = std::to_string(::getpid());
    const std::string a = makeTempFileName("cfg");
    const std::string b = makeTempFileName("cfg");
    EXPECT_NE(a, b);
    for (const std::string& name : {a, b}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(name.rfind("/tmp/cfg-", 0), 0u);
        EXPECT_EQ(name.size(), std::string("/tmp/cfg-").size() + 43 + 1 + pid.size());
        EXPECT_EQ(name.substr(name.size() - pid.size() - 1), "." + pid);
    }
    // Only the token differs.
    EXPECT_EQ(a.substr(0, 9), b.substr(0, 9));
    EXPECT_EQ(a.substr(52), b.substr(52));
    EXPECT_FALSE(::access(a.c_str(), F_OK) == 0);
}

}  // namespace
}  // namespace orv
