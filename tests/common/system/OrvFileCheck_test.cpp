#include "common/system/OrvFileCheck.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include <Poco/File.h>

#include "support/CapturingLogger.h"
#include "support/TempDir.h"

namespace orv {
namespace {

constexpr uid_t kNobody = 65534;

// A directory with one example of every kind of file-system element.
class FileFixture : public ::testing::Test {
protected:
    void SetUp() override {
        file = dir.file("file");
        ASSERT_TRUE(test::writeWholeFile(file, "content"));
        ::chmod(file.c_str(), 0644);
        empty = dir.file("empty");
        ASSERT_TRUE(test::writeWholeFile(empty, ""));
        sub = dir.file("sub");
        ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
        link = dir.file("link");
        ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
        dangling = dir.file("dangling");
        ASSERT_EQ(::symlink(dir.file("nowhere").c_str(), dangling.c_str()), 0);
        fifo = dir.file("fifo");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        socketPath = dir.file("sock");
        socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(socketFd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // A regular file as a parent component: no user, not even root, gets through it.
        underFile = file + "/inner";
    }
    void TearDown() override {
        if (socketFd >= 0) ::close(socketFd);
    }

    std::string makeFile(const std::string& name, mode_t mode, uid_t owner = 0) {
        const std::string path = dir.file(name);
        EXPECT_TRUE(test::writeWholeFile(path, "x"));
        EXPECT_EQ(::chown(path.c_str(), owner, 0), 0);
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
        return path;
    }

    test::TempDir dir;
    std::string file, empty, sub, link, dangling, fifo, socketPath, underFile;
    int socketFd = -1;
};

bool hasCloseOnExec(int fd) { return (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0; }

TEST(FileCheck, EmptyPathIsAnError) {
    test::CapturingLogger log;
    EXPECT_EQ(checkFileAttributes("", IS_EXISTING), CHECK_ERROR);
    EXPECT_EQ(checkDirAttributes("", IS_DIRECTORY), CHECK_ERROR);
    EXPECT_EQ(getFileSize(""), -1);
    EXPECT_TRUE(log.has("EE", "Empty file path in checkFileAttributes"));
    EXPECT_TRUE(log.has("EE", "Empty file path in checkDirAttributes"));
    EXPECT_TRUE(log.has("EE", "Empty file path in getFileSize"));
}

TEST_F(FileFixture, MissingAndUnreachablePaths) {
    test::CapturingLogger log;
    EXPECT_EQ(checkFileAttributes(dir.file("missing"), IS_EXISTING), CHECK_NOT_FOUND);
    EXPECT_EQ(checkDirAttributes(dir.file("missing"), IS_DIRECTORY), CHECK_NOT_FOUND);
    EXPECT_TRUE(log.lines().empty()) << log.text();

    errno = 0;
    EXPECT_EQ(checkFileAttributes(underFile, IS_EXISTING), CHECK_NOT_FOUND);
    EXPECT_EQ(errno, ENOTDIR);  // the system's error number is left for the caller
    EXPECT_TRUE(log.has("EE", "Invalid argument in checkFileAttributes, '" + underFile + "'"));
    EXPECT_EQ(checkDirAttributes(underFile, IS_WRITABLE), CHECK_NOT_FOUND);
    EXPECT_TRUE(log.has("EE", "Invalid argument in checkDirAttributes, '" + underFile + "'"));

    const std::string loopA = dir.file("loopA");
    const std::string loopB = dir.file("loopB");
    ASSERT_EQ(::symlink(loopB.c_str(), loopA.c_str()), 0);
    ASSERT_EQ(::symlink(loopA.c_str(), loopB.c_str()), 0);
    EXPECT_EQ(checkFileAttributes(loopA, IS_FS_ELEMENT), CHECK_NOT_FOUND);
    EXPECT_TRUE(log.has("EE", "Path name too long in checkFileAttributes, '" + loopA + "'"));
}

TEST_F(FileFixture, FileKindsOverEveryElement) {
    const std::string exec755 = makeFile("exec755", 0755);
    const std::string setuid = makeFile("setuid", 04755);
    const std::string setuidNobody = makeFile("setuidNobody", 04755, kNobody);
    const std::string none = makeFile("none", 0);
    const std::string groupRw = makeFile("groupRw", 0660);
    struct Case {
        std::string path;
        FileCheck kind;
        FileCheckResult expected;
    };
    const Case cases[] = {
        {file, IS_EXISTING, CHECK_OK},
        {sub, IS_EXISTING, CHECK_NOT_REGULAR},
        {sub, IS_DIRECTORY, CHECK_OK},
        {file, IS_DIRECTORY, CHECK_NOT_DIRECTORY},
        {link, IS_EXISTING, CHECK_OK},  // stat follows links
        {dangling, IS_EXISTING, CHECK_NOT_FOUND},
        {fifo, IS_EXISTING, CHECK_NOT_REGULAR},
        {socketPath, IS_READABLE, CHECK_NOT_REGULAR},
        {"/dev/null", IS_WRITABLE, CHECK_NOT_REGULAR},
        {sub, IS_FS_ELEMENT, CHECK_OK},
        {fifo, IS_FS_ELEMENT, CHECK_OK},
        {socketPath, IS_FS_ELEMENT, CHECK_OK},
        {"/dev/null", IS_FS_ELEMENT, CHECK_OK},
        {dangling, IS_FS_ELEMENT, CHECK_NOT_FOUND},
        {empty, IS_NOT_EMPTY, CHECK_EMPTY},
        {empty, IS_EXISTING, CHECK_OK},
        {file, IS_NOT_EMPTY, CHECK_OK},
        {file, IS_EXECUTABLE, CHECK_NOT_EXECUTABLE},
        {exec755, IS_EXECUTABLE, CHECK_OK},
        {none, IS_READABLE, CHECK_NOT_READABLE},
        {none, IS_WRITABLE, CHECK_NOT_WRITABLE},
        {file, IS_READABLE, CHECK_OK},
        {file, IS_WRITABLE, CHECK_OK},
        {file, IS_GROUP_WRITABLE, CHECK_NOT_WRITABLE},
        {groupRw, IS_GROUP_WRITABLE, CHECK_OK},
        {none, IS_GROUP_READABLE, CHECK_NOT_READABLE},
        {file, IS_GROUP_READABLE, CHECK_OK},
        {exec755, IS_SETUID_ROOT, CHECK_NOT_SETUID_ROOT},
        {setuid, IS_SETUID_ROOT, CHECK_OK},
        {setuidNobody, IS_SETUID_ROOT, CHECK_NOT_SETUID_ROOT},
        {file, static_cast<FileCheck>(42), CHECK_OK},
        {sub, static_cast<FileCheck>(42), CHECK_NOT_REGULAR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " kind " + std::to_string(c.kind));
        EXPECT_EQ(checkFileAttributes(c.path, c.kind), c.expected);
    }
}

TEST_F(FileFixture, WritableCheckTriesTheOpenAndRefusesLinks) {
    test::CapturingLogger log;
    EXPECT_EQ(checkFileAttributes(file, IS_WRITABLE), CHECK_OK);
    EXPECT_EQ(test::readWholeFile(file), "content");  // the trial open changes nothing

    EXPECT_EQ(checkFileAttributes(link, IS_WRITABLE), CHECK_NOT_WRITABLE);
    EXPECT_TRUE(log.has("CC", "Found unexpected symlink at '" + link + "', refusing to open file"));
}

TEST_F(FileFixture, DirectoryKinds) {
    test::CapturingLogger log;
    const std::string readOnly = dir.file("ro");
    ASSERT_EQ(::mkdir(readOnly.c_str(), 0555), 0);
    const std::string setuidDir = dir.file("sdir");
    ASSERT_EQ(::mkdir(setuidDir.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(setuidDir.c_str(), 04755), 0);
    struct Case {
        std::string path;
        FileCheck kind;
        FileCheckResult expected;
    };
    const Case cases[] = {
        {sub, IS_EXISTING, CHECK_OK},
        {sub, IS_DIRECTORY, CHECK_OK},
        {file, IS_DIRECTORY, CHECK_NOT_DIRECTORY},
        {file, IS_EXISTING, CHECK_NOT_DIRECTORY},
        {link, IS_READABLE, CHECK_NOT_DIRECTORY},
        {sub, IS_EXECUTABLE, CHECK_OK},
        {sub, IS_READABLE, CHECK_OK},
        {sub, IS_WRITABLE, CHECK_OK},
        {readOnly, IS_WRITABLE, CHECK_NOT_WRITABLE},
        {readOnly, IS_GROUP_READABLE, CHECK_OK},
        {sub, IS_GROUP_WRITABLE, CHECK_NOT_WRITABLE},
        {sub, IS_SETUID_ROOT, CHECK_NOT_SETUID_ROOT},
        {setuidDir, IS_SETUID_ROOT, CHECK_OK},
        {sub, static_cast<FileCheck>(-3), CHECK_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " kind " + std::to_string(c.kind));
        EXPECT_EQ(checkDirAttributes(c.path, c.kind), c.expected);
    }
    EXPECT_TRUE(log.lines().empty()) << log.text();

    EXPECT_EQ(checkDirAttributes(file, IS_NOT_EMPTY), CHECK_NOT_DIRECTORY);
    EXPECT_TRUE(log.lines().empty()) << log.text();
    EXPECT_EQ(checkDirAttributes(sub, IS_NOT_EMPTY), CHECK_NOT_DIRECTORY);
    EXPECT_TRUE(log.has("CC", "IS_NOT_EMPTY is not implemented for directories"));
    EXPECT_EQ(checkDirAttributes(sub, IS_FS_ELEMENT), CHECK_NOT_DIRECTORY);
    EXPECT_TRUE(log.has("CC", "IS_FS_ELEMENT should not happen here"));
}

TEST_F(FileFixture, FileSize) {
    test::CapturingLogger log;
    EXPECT_EQ(getFileSize(file), 7);
    EXPECT_EQ(getFileSize(empty), 0);
    EXPECT_EQ(getFileSize(link), 7);
    EXPECT_EQ(getFileSize(dir.file("missing")), -1);
    EXPECT_TRUE(log.has("EE", "Access denied in getFileSize, '" + dir.file("missing") + "', 'No such file or directory'"));
}

TEST_F(FileFixture, SafeOpenRefusesEverythingButRegularFiles) {
    test::CapturingLogger log;
    struct Case {
        std::string path;
        OpenMode mode;
        std::string line;
    };
    const Case cases[] = {
        {sub, OPEN_READ, "File to open '" + sub + "' points to directory, can't open"},
        {"/dev/null", OPEN_READ, "File to open '/dev/null' points to character device, refusing to open"},
        {"/dev/null", OPEN_WRITE, "File to open '/dev/null' points to character device, refusing to open"},
        // Neither direction may block on a FIFO that nobody feeds.
        {fifo, OPEN_READ, "File to open '" + fifo + "' points to fifo/pipe, refusing to open"},
        {fifo, OPEN_APPEND, "Can't open file '" + fifo + "', 'No such device or address'"},
        {socketPath, OPEN_READ, "Can't open file '" + socketPath + "', 'No such device or address'"},
        {link, OPEN_READ, "Found unexpected symlink at '" + link + "', refusing to open file"},
        {dangling, OPEN_WRITE, "Found unexpected symlink at '" + dangling + "', refusing to open file"},
        {underFile, OPEN_WRITE, "Can't open file '" + underFile + "', 'Not a directory'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        log.clear();
        EXPECT_EQ(safeFopen(c.path, c.mode, true), nullptr);
        EXPECT_TRUE(log.has(c.line)) << log.text();
        EXPECT_EQ(log.lines().size(), 1u) << log.text();
    }
    // Nothing was created through the dangling link.
    EXPECT_FALSE(Poco::File(dir.file("nowhere")).exists());
}

TEST_F(FileFixture, SafeOpenModesAndCloseOnExec) {
    test::CapturingLogger log;
    const mode_t oldMask = ::umask(022);
    struct Case {
        OpenMode mode;
        bool binary;
        const char* text;
    };
    const Case cases[] = {
        {OPEN_READ, true, "rb"}, {OPEN_READ, false, "r"},   {OPEN_WRITE, true, "wb"},
        {OPEN_WRITE, false, "w"}, {OPEN_APPEND, true, "ab"}, {OPEN_APPEND, false, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = dir.file(std::string("new-") + c.text);
        if (c.mode == OPEN_READ) {
            ASSERT_TRUE(test::writeWholeFile(path, "r"));
        }
        std::string modeText = "old";
        const int fd = safeOpen(path, c.mode, modeText, c.binary);
        ASSERT_GE(fd, 0) << log.text();
        EXPECT_EQ(modeText, c.text);
        EXPECT_TRUE(hasCloseOnExec(fd));
        EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
        struct stat st {};
        ASSERT_EQ(::fstat(fd, &st), 0);
        if (c.mode != OPEN_READ) {
            EXPECT_EQ(st.st_mode & 0777, 0600u);
        }
        ::close(fd);
    }
    ::umask(oldMask);

    FILE* stream = safeFopen(dir.file("stream"), OPEN_WRITE, false);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(hasCloseOnExec(fileno(stream)));
    EXPECT_EQ(std::fputs("abc", stream), 1);
    EXPECT_EQ(std::fclose(stream), 0);
    EXPECT_EQ(test::readWholeFile(dir.file("stream")), "abc");

    stream = safeFopen(dir.file("stream"), OPEN_APPEND, false);
    ASSERT_NE(stream, nullptr);
    std::fputs("def", stream);
    std::fclose(stream);
    EXPECT_EQ(test::readWholeFile(dir.file("stream")), "abcdef");

    stream = safeFopen(link, OPEN_READ, true, false, true);  // links allowed: the target opens
    ASSERT_NE(stream, nullptr);
    char buffer[16] = {};
    EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, stream), 7u);
    std::fclose(stream);
    EXPECT_TRUE(log.lines().empty()) << log.text();
}

TEST_F(FileFixture, UndefinedModeLeavesTheFileAlone) {
    test::CapturingLogger log;
    std::string modeText = "kept";
    const int fd = safeOpen(file, static_cast<OpenMode>(7), modeText, true);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(modeText, "kept");
    ::close(fd);

    EXPECT_EQ(safeFopen(file, static_cast<OpenMode>(7), true), nullptr);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].tag, "CC");
    EXPECT_EQ(log.lines()[0].text.rfind("Undefined open mode, refusing to open fd, '", 0), 0u);
    EXPECT_EQ(test::readWholeFile(file), "content");
}

TEST_F(FileFixture, ExpectedPipe) {
    test::CapturingLogger log;
    std::string modeText;
    EXPECT_EQ(safeOpen(dir.file("missing"), OPEN_READ, modeText, true, true), -1);
    EXPECT_TRUE(log.lines().empty()) << log.text();
    EXPECT_EQ(safeOpen(file, OPEN_READ, modeText, true, true), -1);
    EXPECT_TRUE(log.has("CC", "File to open '" + file + "' is not pointing to fifo/pipe, refusing to open"));

    // Each end waits for the other, as blocking opens of a pipe do: a reader
    // that did not wait would see the end of the pipe before the writer came.
    int reader = -1;
    std::atomic<bool> readerOpened{false};
    bool readerBlocking = false;
    bool readerCloseOnExec = false;
    ssize_t got = -1;
    char c = 0;
    std::thread readingEnd([&] {
        std::string text;
        reader = safeOpen(fifo, OPEN_READ, text, true, true);
        readerOpened = true;
        if (reader < 0) return;
        readerBlocking = (::fcntl(reader, F_GETFL) & O_NONBLOCK) == 0;
        readerCloseOnExec = hasCloseOnExec(reader);
        got = ::read(reader, &c, 1);
    });
    // No writer yet: the reader must still be waiting. (A slow machine can
    // only make this pass, never fail, for a reader that waits.)
    for (int i = 0; i < 500 && !readerOpened; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(readerOpened);
    FILE* writer = safeFopen(fifo, OPEN_WRITE, true, true);
    ASSERT_NE(writer, nullptr) << log.text();
    EXPECT_EQ(std::fputc('x', writer), 'x');  // unbuffered: no flush needed
    readingEnd.join();
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(readerBlocking);
    EXPECT_TRUE(readerCloseOnExec);
    EXPECT_EQ(got, 1);
    EXPECT_EQ(c, 'x');
    std::fclose(writer);
    ::close(reader);
    EXPECT_TRUE(log.lines().size() == 1u) << log.text();  // only the refused regular file
}

TEST_F(FileFixture, WriteBufferCases) {
    const uint8_t data[] = {'n', 'e', 'w'};
    const std::string readOnly = dir.file("ro");
    ASSERT_EQ(::mkdir(readOnly.c_str(), 0555), 0);
    const std::string locked = makeFile("locked", 0444);
    struct Case {
        std::string directory;
        std::string name;
        const uint8_t* buffer;
        uint32_t size;
        FileCheckResult expected;
        std::string message;
    };
    const Case cases[] = {
        {dir.path(), "a", nullptr, 3, CHECK_ERROR, "File buffer is null"},
        {dir.path(), "file", data, 0, CHECK_ERROR, "File size is zero"},
        {underFile, "a", data, 3, CHECK_DIR_MISSING, "Directory " + underFile + " doesn't exists"},
        {file, "a", data, 3, CHECK_DIR_MISSING, "Directory " + file + " doesn't exists"},
        {readOnly, "a", data, 3, CHECK_DIR_NOT_WRITABLE, "Directory " + readOnly + " is not writable"},
        {dir.path(), "locked", data, 3, CHECK_NOT_WRITABLE, "File " + locked + " exists and can't be overwritten"},
        {dir.path(), "link", data, 3, CHECK_NOT_WRITABLE, "File " + link + " exists and can't be overwritten"},
        {dir.path(), "dangling", data, 3, CHECK_WRITE_FAILED, "Can't open file to write"},
        {dir.path(), "sub", data, 3, CHECK_WRITE_FAILED, "Can't open file to write"},
        {dir.path(), "fifo", data, 3, CHECK_WRITE_FAILED, "Can't open file to write"},
        {dir.path(), "nodir/a", data, 3, CHECK_ERROR, "Invalid file name 'nodir/a'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directory + " " + c.name);
        std::string message = "stale";
        EXPECT_EQ(writeFileBuffer(c.directory, c.name, c.buffer, c.size, message), c.expected);
        EXPECT_EQ(message, c.message);
    }
    EXPECT_EQ(test::readWholeFile(file), "content");
    EXPECT_EQ(test::readWholeFile(locked), "x");
    EXPECT_FALSE(Poco::File(dir.file("nowhere")).exists());
}

TEST_F(FileFixture, WriteBufferTakesANameNeverAPath) {
    const uint8_t data[] = {'n', 'e', 'w'};
    // "file" and "sub" stand beside the target directory; "../file" would
    // replace the one, "../sub/x" write into the other.
    const std::string inner = dir.file("inner");
    ASSERT_EQ(::mkdir(inner.c_str(), 0755), 0);
    for (const std::string name : {"../file", "../sub/x", "../escaped", "sub/../../file", "/file", "..", ".", ""}) {
        SCOPED_TRACE(name);
        std::string message;
        EXPECT_EQ(writeFileBuffer(inner, name, data, 3, message), CHECK_ERROR);
        EXPECT_EQ(message, "Invalid file name '" + name + "'");
    }
    EXPECT_EQ(test::readWholeFile(file), "content");
    EXPECT_FALSE(Poco::File(dir.file("sub/x")).exists());
    EXPECT_FALSE(Poco::File(dir.file("escaped")).exists());
    std::vector<std::string> names;
    Poco::File(inner).list(names);
    EXPECT_TRUE(names.empty());

    // A name that merely holds dots is a name.
    std::string message;
    EXPECT_EQ(writeFileBuffer(inner, "..data", data, 3, message), CHECK_OK);
    EXPECT_EQ(test::readWholeFile(inner + "/..data"), "new");
}

TEST_F(FileFixture, FailedWriteKeepsTheOldFileWhole) {
    // A child with a tiny file-size limit: the data cannot all be written.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {4, 4};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(100);
        const std::string text = "much longer than four bytes";
        std::string message;
        int code = 0;
        if (writeFileBuffer(dir.path(), "file", reinterpret_cast<const uint8_t*>(text.data()),
                            static_cast<uint32_t>(text.size()), message) != CHECK_WRITE_FAILED)
            code |= 1;
        if (message != "Can't write file") code |= 2;
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(test::readWholeFile(file), "content");
    std::vector<std::string> names;
    Poco::File(dir.path()).list(names);
    for (const std::string& name : names) EXPECT_NE(name[0], '.') << name;  // no temporary file left
}

TEST_F(FileFixture, WriteBufferCreatesAndReplacesWholeFiles) {
    const std::string text = "fresh data";
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    std::string message = "stale";
    EXPECT_EQ(writeFileBuffer(dir.path() + "/", "created", bytes, text.size(), message), CHECK_OK);
    EXPECT_EQ(message, "");
    EXPECT_EQ(test::readWholeFile(dir.file("created")), text);
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("created").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    EXPECT_EQ(writeFileBuffer(dir.path(), "file", bytes, 5, message), CHECK_OK);
    EXPECT_EQ(message, "Overwritting file " + file);
    EXPECT_EQ(test::readWholeFile(file), "fresh");
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // a replaced file keeps its permissions

    // No temporary file is left behind.
    std::vector<std::string> names;
    Poco::File(dir.path()).list(names);
    for (const std::string& name : names) EXPECT_NE(name[0], '.') << name;
    EXPECT_EQ(names.size(), 8u);
}

// Replacing a file keeps what truncating it would have kept: its owner and
// group, and its mode bits, the special ones included.
TEST_F(FileFixture, WriteBufferKeepsTheReplacedFilesOwnerAndMode) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the file away";
    ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(file.c_str(), 02660), 0);
    const uint8_t data[] = {'n', 'e', 'w'};
    std::string message;
    ASSERT_EQ(writeFileBuffer(dir.path(), "file", data, 3, message), CHECK_OK);
    EXPECT_EQ(test::readWholeFile(file), "new");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_gid, kNobody);
    EXPECT_EQ(st.st_mode & 07777, 02660u);
}

}  // namespace
}  // namespace orv
