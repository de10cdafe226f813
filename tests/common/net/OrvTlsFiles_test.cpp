#include "common/net/OrvTlsFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <Poco/Path.h>

#include "support/CapturingLogger.h"
#include "common/config/ClientConfig.h"
#include "common/config/ConfigFilePathValue.h"
#include "support/ConfigTestLayers.h"
#include "support/FileSizeLimit.h"
#include "common/core/OrvLogComponents.h"
#include "common/net/OrvTlsSettings.h"
#include "support/TempDir.h"

namespace orv {
namespace {

// The flags of the default error files only go from false to true in a
// process, so every test expects a process of its own, as ctest runs them.

// The configuration directory of this process: a temporary directory, set
// once as the start-up sets it (the parent of the program directory), and
// removed when the program ends.
const std::string& confDir() {
    static test::TempDir dir;
    static const std::string path = [] {
        ::mkdir(dir.file("bin").c_str(), 0755);
        test::clientLayers();
        test::applicationProperties().setString("application.dir", dir.file("bin") + "/");
        initPathEntries();
        return dir.path() + "/";
    }();
    return path;
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

class TlsFilesFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(getConfPath(), confDir());
        debugComponentMask.store(0);
        traceComponentMask.store(0);
        keyPath = confDir() + "defaultErrorKey.pem";
        certPath = confDir() + "defaultErrorCert.pem";
        std::remove(keyPath.c_str());
        std::remove(certPath.c_str());
        ::rmdir(keyPath.c_str());
    }

    // A file-path entry of its own (entries live for the process).
    static ConfigConfPathValue& entry(const std::string& key, const std::string& path) {
        static auto* kept = new std::vector<ConfigConfPathValue*>;
        kept->push_back(new ConfigConfPathValue(key, path, 0x1082, LOG_SSL));
        return *kept->back();
    }

    std::string keyPath, certPath;
    test::TempDir work;
    test::CapturingLogger log{"debug"};
};

TEST_F(TlsFilesFixture, ReadableAbsoluteFileIsUsedAsItStands) {
    const std::string file = work.file("key.pem");
    ASSERT_TRUE(test::writeWholeFile(file, "k"));
    ::chmod(file.c_str(), 0600);
    ConfigConfPathValue& e = entry("Test.Tls.Absolute", file);
    bool usedDefault = false;
    EXPECT_TRUE(resolveSslFileEntry(e, usedDefault, "private key"));
    EXPECT_TRUE(usedDefault) << "no file sets the key";
    EXPECT_TRUE(log.contains("Test.Tls.Absolute not defined in config file, using default"));
    EXPECT_TRUE(log.has("DD", "Configured private key file path (Test.Tls.Absolute) = " + file));
    EXPECT_EQ(e.getValueString(), file);
    EXPECT_FALSE(sslDefaultFilesInUse);
    EXPECT_EQ(modeOf(keyPath), 0u) << "no default files made";
}

TEST_F(TlsFilesFixture, BareNameInTheConfigurationDirectory) {
    ASSERT_TRUE(test::writeWholeFile(confDir() + "mine.pem", "c"));
    ::chmod((confDir() + "mine.pem").c_str(), 0644);
    ConfigConfPathValue& e = entry("Test.Tls.Bare", "mine.pem");
    bool usedDefault = false;
    EXPECT_TRUE(resolveSslFileEntry(e, usedDefault, "certificate"));
    EXPECT_EQ(e.getValueString(), confDir() + "mine.pem");
    EXPECT_TRUE(e.isKeepStored()) << "the file keeps the bare name";
    std::remove((confDir() + "mine.pem").c_str());
}

TEST_F(TlsFilesFixture, TheWorkingDirectoryIsNeverSearched) {
    ASSERT_TRUE(test::writeWholeFile(work.file("cwd.pem"), "c"));
    char old[4096];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(::chdir(work.path().c_str()), 0);
    std::string bare = "cwd.pem";
    const bool found = findFileInSearchDirs(bare);
    std::string relative = "./cwd.pem";
    const bool foundRelative = findFileInSearchDirs(relative);
    ConfigConfPathValue& e = entry("Test.Tls.Cwd", "cwd.pem");
    bool usedDefault = false;
    const bool resolved = resolveSslFileEntry(e, usedDefault, "certificate");
    const bool keyInCwd = ::access((work.path() + "/defaultErrorKey.pem").c_str(), F_OK) == 0;
    ASSERT_EQ(::chdir(old), 0);
    EXPECT_FALSE(found);
    EXPECT_EQ(bare, "cwd.pem");
    EXPECT_FALSE(foundRelative);
    EXPECT_TRUE(resolved);
    EXPECT_TRUE(sslDefaultFilesInUse);
    EXPECT_FALSE(keyInCwd) << "default files never go to the working directory";
}

TEST_F(TlsFilesFixture, SearchOrderAndRelativePaths) {
    const auto dirs = sslFileSearchDirs();
    ASSERT_EQ(dirs.size(), 2u);
    EXPECT_EQ(dirs[0], confDir());
    EXPECT_EQ(dirs[1], "/etc");
    ::mkdir((confDir() + "sub").c_str(), 0755);
    ASSERT_TRUE(test::writeWholeFile(confDir() + "sub/in.pem", "x"));
    std::string relative = "sub/in.pem";
    EXPECT_TRUE(findFileInSearchDirs(relative));
    EXPECT_EQ(relative, confDir() + "sub/in.pem");
    std::string missing = "sub/none.pem";
    EXPECT_FALSE(findFileInSearchDirs(missing));
    EXPECT_EQ(missing, "sub/none.pem");
}

// A path whose directory does not exist is not looked for by its file name
// elsewhere, even where a file of that name is at hand.
TEST_F(TlsFilesFixture, MissingDirectoryPartIsNotSearchedForByName) {
    ASSERT_TRUE(test::writeWholeFile(confDir() + "byname.pem", "c"));
    ::chmod((confDir() + "byname.pem").c_str(), 0600);
    const std::string absolute = work.file("no-such-dir") + "/byname.pem";
    for (const std::string& path : {absolute, std::string("no-such-dir/byname.pem")}) {
        SCOPED_TRACE(path);
        std::string searched = path;
        EXPECT_FALSE(findFileInSearchDirs(searched));
        EXPECT_EQ(searched, path);
    }
    ConfigConfPathValue& e = entry("Test.Tls.NoDir", absolute);
    bool usedDefault = false;
    EXPECT_TRUE(resolveSslFileEntry(e, usedDefault, "certificate"));
    EXPECT_TRUE(log.has("CC", "Test.Tls.NoDir not found (" + absolute + ")")) << log.text();
    EXPECT_FALSE(log.contains(" found at '")) << log.text();
    EXPECT_EQ(sslErrorText.get(), "File " + absolute + " not found.");
    EXPECT_EQ(e.getValueString(), absolute);
    EXPECT_TRUE(sslDefaultFilesInUse);
    EXPECT_EQ(modeOf(keyPath), 0600u) << "the fallback files are made";
    std::remove((confDir() + "byname.pem").c_str());
}

TEST_F(TlsFilesFixture, MissingFileFallsBackToFreshDefaultFiles) {
    ConfigConfPathValue& e = entry("Test.Tls.Missing", "nowhere-to-be-found.pem");
    bool usedDefault = false;
    EXPECT_TRUE(resolveSslFileEntry(e, usedDefault, "certificate"));
    EXPECT_TRUE(log.has("CC", "Test.Tls.Missing not found (" + confDir() + "nowhere-to-be-found.pem)"));
    EXPECT_EQ(sslErrorText.get(), "File " + confDir() + "nowhere-to-be-found.pem not found.");
    EXPECT_TRUE(sslDefaultFilesInUse);
    EXPECT_TRUE(defaultErrorFilesInstalled);
    EXPECT_TRUE(e.isKeepStored());
    EXPECT_EQ(modeOf(keyPath), 0600u);
    EXPECT_EQ(modeOf(certPath), 0600u);
    EXPECT_TRUE(log.has("EE", "Installing error private key at " + keyPath));
    EXPECT_TRUE(log.has("EE", "Installing error certificate at " + certPath));

    // A real key pair: an unencrypted PKCS#8 RSA key of 2048 bits and a
    // self-signed certificate for it.
    const std::string keyText = test::readWholeFile(keyPath);
    EXPECT_EQ(keyText.rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u);
    FILE* kf = std::fopen(keyPath.c_str(), "r");
    FILE* cf = std::fopen(certPath.c_str(), "r");
    ASSERT_TRUE(kf && cf);
    EVP_PKEY* key = PEM_read_PrivateKey(kf, nullptr, nullptr, nullptr);
    X509* cert = PEM_read_X509(cf, nullptr, nullptr, nullptr);
    std::fclose(kf);
    std::fclose(cf);
    ASSERT_TRUE(key && cert);
    EXPECT_EQ(EVP_PKEY_get_bits(key), 2048);
    EXPECT_EQ(EVP_PKEY_get_base_id(key), EVP_PKEY_RSA);
    EXPECT_EQ(X509_check_private_key(cert, key), 1);
    EXPECT_EQ(X509_get_version(cert), 2);
    EXPECT_EQ(X509_NAME_cmp(X509_get_subject_name(cert), X509_get_issuer_name(cert)), 0);
    EVP_PKEY_free(key);
    X509_free(cert);

    // once in place, nothing more is done
    log.clear();
    ConfigConfPathValue& other = entry("Test.Tls.Missing2", "also-missing.pem");
    EXPECT_TRUE(resolveSslFileEntry(other, usedDefault, "certificate"));
    EXPECT_EQ(log.lines().size(), 0u);
}

TEST_F(TlsFilesFixture, TwoMakesGiveTwoDifferentKeys) {
    ASSERT_TRUE(installDefaultErrorFiles());
    const std::string first = test::readWholeFile(keyPath);
    std::remove(keyPath.c_str());
    ASSERT_TRUE(installDefaultErrorFiles());
    const std::string second = test::readWholeFile(keyPath);
    EXPECT_NE(first, second) << "a key is made, not built in";
}

TEST_F(TlsFilesFixture, FileWritableByOthersIsRefused) {
    const std::string file = work.file("open.pem");
    ASSERT_TRUE(test::writeWholeFile(file, "k"));
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    bool exists = false;
    EXPECT_FALSE(isFileReadable(file, exists));
    EXPECT_TRUE(exists);
    ConfigConfPathValue& e = entry("Test.Tls.Open", file);
    bool usedDefault = false;
    EXPECT_TRUE(resolveSslFileEntry(e, usedDefault, "private key"));
    EXPECT_TRUE(sslDefaultFilesInUse);
    EXPECT_NE(sslErrorText.get().find(file), std::string::npos);
    EXPECT_EQ(e.getValueString(), file) << "the entry's value is not changed";
}

TEST_F(TlsFilesFixture, ReadableChecks) {
    bool exists = true;
    EXPECT_FALSE(isFileReadable(work.file("none"), exists));
    EXPECT_FALSE(exists);
    EXPECT_FALSE(isFileReadable(work.path(), exists)) << "a directory";
    EXPECT_FALSE(exists);
    const std::string unreadable = work.file("unreadable");
    ASSERT_TRUE(test::writeWholeFile(unreadable, "x"));
    ::chmod(unreadable.c_str(), 0200);
    EXPECT_FALSE(isFileReadable(unreadable, exists));
    EXPECT_TRUE(exists);
    ::chmod(unreadable.c_str(), 0400);
    EXPECT_TRUE(isFileReadable(unreadable, exists));
    EXPECT_FALSE(exists);
}

TEST_F(TlsFilesFixture, UnreadableDefaultKeyDisablesTls) {
    ASSERT_TRUE(test::writeWholeFile(keyPath, "old"));
    ::chmod(keyPath.c_str(), 0200);
    EXPECT_FALSE(installDefaultErrorFiles());
    EXPECT_TRUE(log.has("CC", "Can't access '" + keyPath + "'.  Disabling openssl/https acccess"));
    EXPECT_TRUE(sslAccessDisabled);
    EXPECT_EQ(modeOf(certPath), 0u) << "the certificate is not touched";
    EXPECT_FALSE(defaultErrorFilesInstalled);
}

TEST_F(TlsFilesFixture, UnwritableDefaultKeyDisablesTls) {
    ASSERT_EQ(::mkdir(keyPath.c_str(), 0700), 0);  // something that is no file stands there
    EXPECT_FALSE(installDefaultErrorFiles());
    EXPECT_TRUE(log.has("CC", "Can't write to '" + keyPath + "'.  Disabling openssl/https acccess"));
    EXPECT_TRUE(sslAccessDisabled);
    ::rmdir(keyPath.c_str());
}

// A full disk, made by a file-size limit that binds root as well: no half-written key
// stays behind for a later start to take as the key.
TEST_F(TlsFilesFixture, AKeyThatCannotBeWrittenWholeIsNotLeftBehind) {
    bool installed = false;
    {
        test::FileSizeLimit limit(256);
        ASSERT_TRUE(limit.active());
        installed = installDefaultErrorFiles();
    }

    EXPECT_FALSE(installed);
    EXPECT_TRUE(log.has("CC", "Can't write to '" + keyPath + "'.  Disabling openssl/https acccess")) << log.text();
    EXPECT_TRUE(sslAccessDisabled);
    EXPECT_EQ(modeOf(keyPath), 0u) << "the partial key is removed";
    EXPECT_EQ(modeOf(certPath), 0u);
}

TEST_F(TlsFilesFixture, PresentFilesAreKeptAndAnnouncedOnce) {
    ASSERT_TRUE(installDefaultErrorFiles());
    const std::string key = test::readWholeFile(keyPath);
    const std::string cert = test::readWholeFile(certPath);
    ASSERT_TRUE(installDefaultErrorFiles());
    EXPECT_EQ(test::readWholeFile(keyPath), key);
    EXPECT_EQ(test::readWholeFile(certPath), cert);
    std::size_t announced = 0;
    for (const auto& l : log.lines()) announced += l.text.rfind("Installing error ", 0) == 0;
    EXPECT_EQ(announced, 2u);
    // a missing certificate is made again for the key that is there
    std::remove(certPath.c_str());
    ASSERT_TRUE(installDefaultErrorFiles());
    EXPECT_EQ(test::readWholeFile(keyPath), key);
    FILE* kf = std::fopen(keyPath.c_str(), "r");
    FILE* cf = std::fopen(certPath.c_str(), "r");
    ASSERT_TRUE(kf && cf);
    EVP_PKEY* k = PEM_read_PrivateKey(kf, nullptr, nullptr, nullptr);
    X509* c = PEM_read_X509(cf, nullptr, nullptr, nullptr);
    std::fclose(kf);
    std::fclose(cf);
    ASSERT_TRUE(k && c);
    EXPECT_EQ(X509_check_private_key(c, k), 1);
    EVP_PKEY_free(k);
    X509_free(c);
}

}  // namespace
}  // namespace orv
