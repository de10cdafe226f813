#include "common/system/OrvReplacingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <Poco/File.h>

#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

namespace orv {
namespace {

constexpr uid_t kNobody = 65534;

class ReplacingFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        target = dir.file("target");
        ASSERT_TRUE(test::writeWholeFile(target, "old content"));
    }

    // The names in the directory; a temporary file left behind shows here.
    std::vector<std::string> names() const {
        std::vector<std::string> list;
        Poco::File(dir.path()).list(list);
        return list;
    }

    static bool write(ReplacingFile& file, const std::string& text) {
        return std::fwrite(text.data(), 1, text.size(), file.stream()) == text.size();
    }

    test::TempDir dir;
    std::string target;
};

TEST_F(ReplacingFileTest, CommitReplacesTheWholeFileAndKeepsModeAndOwner) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the old file away";
    ASSERT_EQ(::chown(target.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(target.c_str(), 02640), 0);
    ReplacingFile file;
    std::string reason;
    ASSERT_TRUE(file.open(target, reason)) << reason;
    ASSERT_TRUE(write(file, "new"));
    EXPECT_EQ(test::readWholeFile(target), "old content");  // nothing shows before the commit
    ASSERT_TRUE(file.commit(reason)) << reason;
    EXPECT_EQ(file.stream(), nullptr);

    EXPECT_EQ(test::readWholeFile(target), "new");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 02640u);
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_gid, kNobody);
    EXPECT_EQ(names(), std::vector<std::string>{"target"});
}

TEST_F(ReplacingFileTest, NewFilesAre0600AndRelativeTargetsStayInTheirDirectory) {
    ReplacingFile file;
    std::string reason;
    const std::string created = dir.file("created");
    ASSERT_TRUE(file.open(created, reason)) << reason;
    ASSERT_TRUE(write(file, "fresh"));
    ASSERT_TRUE(file.commit(reason)) << reason;
    struct stat st {};
    ASSERT_EQ(::stat(created.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(test::readWholeFile(created), "fresh");

    // A bare name is replaced in the working directory, its temporary beside it.
    char* previous = ::getcwd(nullptr, 0);
    ASSERT_NE(previous, nullptr);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    ReplacingFile relative;
    const bool opened = relative.open("target", reason);
    const bool committed = opened && write(relative, "relative") && relative.commit(reason);
    EXPECT_EQ(::chdir(previous), 0);
    std::free(previous);
    EXPECT_TRUE(committed) << reason;
    EXPECT_EQ(test::readWholeFile(target), "relative");
    EXPECT_EQ(names().size(), 2u);
}

TEST_F(ReplacingFileTest, AnAbandonedReplacementLeavesTheOldFileAndNoTemporary) {
    {
        ReplacingFile file;
        std::string reason;
        ASSERT_TRUE(file.open(target, reason)) << reason;
        ASSERT_TRUE(write(file, "never committed"));
        EXPECT_EQ(names().size(), 2u);  // the temporary beside the target
    }
    EXPECT_EQ(test::readWholeFile(target), "old content");
    EXPECT_EQ(names(), std::vector<std::string>{"target"});

    // Opening again abandons the first attempt.
    ReplacingFile file;
    std::string reason;
    ASSERT_TRUE(file.open(target, reason));
    ASSERT_TRUE(file.open(target, reason));
    EXPECT_EQ(names().size(), 2u);
}

TEST_F(ReplacingFileTest, TargetsThatAreNoRegularFileAreRefused) {
    const std::string link = dir.file("link");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    const std::string dangling = dir.file("dangling");
    ASSERT_EQ(::symlink(dir.file("nowhere").c_str(), dangling.c_str()), 0);
    const std::string sub = dir.file("sub");
    ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::size_t before = names().size();

    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {link, "not a regular file"},
        {dangling, "not a regular file"},
        {sub, "not a regular file"},
        {fifo, "not a regular file"},
        {dir.file("missing/file"), std::strerror(ENOENT)},
        {target + "/inner", std::strerror(ENOTDIR)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ReplacingFile file;
        std::string reason;
        EXPECT_FALSE(file.open(c.path, reason));
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(file.stream(), nullptr);
        EXPECT_FALSE(file.commit(reason));
    }
    EXPECT_EQ(names().size(), before);
    EXPECT_EQ(test::readWholeFile(target), "old content");
    EXPECT_FALSE(Poco::File(dir.file("nowhere")).exists());
}

TEST_F(ReplacingFileTest, AFailedCommitKeepsTheOldFileAndRemovesTheTemporary) {
    // The data cannot all reach the disk: with a little, the flush in the
    // commit fails; with more, a write on the way already did.
    for (const std::size_t size : {std::size_t{2000}, std::size_t{64 * 1024}}) {
        SCOPED_TRACE(size);
        ReplacingFile file;
        std::string reason;
        ASSERT_TRUE(file.open(target, reason));
        {
            test::FileSizeLimit limit(1024);
            ASSERT_TRUE(limit.active());
            write(file, std::string(size, 'x'));
            EXPECT_FALSE(file.commit(reason));
        }
        if (size == 2000) {
            EXPECT_EQ(reason, std::strerror(EFBIG));
        }
        EXPECT_FALSE(reason.empty());
        EXPECT_EQ(test::readWholeFile(target), "old content");
        EXPECT_EQ(names(), std::vector<std::string>{"target"});
    }

    {
        // Something that is no file took the target's place meanwhile: the rename fails.
        const std::string taken = dir.file("taken");
        ReplacingFile file;
        std::string reason;
        ASSERT_TRUE(file.open(taken, reason));
        ASSERT_TRUE(write(file, "content"));
        ASSERT_EQ(::mkdir(taken.c_str(), 0755), 0);
        ASSERT_TRUE(test::writeWholeFile(taken + "/inside", "x"));
        EXPECT_FALSE(file.commit(reason));
        EXPECT_FALSE(reason.empty());
        EXPECT_EQ(test::readWholeFile(taken + "/inside"), "x");
    }
    EXPECT_EQ(names().size(), 2u);  // the target and the directory, no temporary
}

}  // namespace
}  // namespace orv
