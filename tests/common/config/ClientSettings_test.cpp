// The central client settings and the cookie-name unit, loaded from real
// files. A setting loads once per process, so scenarios that load one from a
// file run in a child process of their own.
#include "common/config/ClientSettings.h"

#include <gtest/gtest.h>

#include <Poco/Util/XMLConfiguration.h>

#include <functional>
#include <thread>

#include "support/CapturingLogger.h"
#include "support/ChildScenario.h"
#include "common/config/ClientConfig.h"
#include "common/config/ConfigCookies.h"
#include "common/config/ConfigReport.h"
#include "support/ConfigTestLayers.h"
#include "common/core/OrvLogComponents.h"
#include "support/TempDir.h"

namespace orv {
namespace {

using test::runInChild;

std::string writeConfig(const test::TempDir& dir, const std::string& body) {
    const std::string path = dir.file("settings.xml");
    test::writeWholeFile(path, "<config>" + body + "</config>\n");
    return path;
}

TEST(ClientSettings, EveryEntryHasItsKeyDefaultFlagsAndComponent) {
    constexpr uint64_t brokerBit = 1ULL << 40;
    struct Case {
        ConfigEntry* entry;
        const char* key;
        const char* stored;
        int type;
        int flags;
        uint64_t mask;
    };
    const Case cases[] = {
        {&configDebugReportInterval, "Client.Debug.ReportInterval", "6", 1, 0x1, LOG_OTHER},
        {&configSessionCookieName, "Client.SessionCookieName", "SID", 0, 0x201, LOG_NET},
        {&configHTTPSessionCookieName, "Client.HTTPSessionCookieName", "httpSID", 0, 0x201, LOG_NET},
        {&configLibAvDirectory, "Client.LibAvDirectory", "", 0, 0x101, LOG_DECODER},
        {&configDebugComponentsVerbose, "Client.Debug.ComponentsVerbose", "", 0, 0x106, LOG_OTHER},
        {&configDebugComponentsDebug, "Client.Debug.ComponentsDebug", "", 0, 0x106, LOG_OTHER},
        {&configDebugComponentsTrace, "Client.Debug.ComponentsTrace", "", 0, 0x106, LOG_OTHER},
        {&configH264Profile, "Client.h264Profile", "BASE", 0, 0x1, LOG_DECODER},
        {&configUserConfigFile, "Client.User.ConfigFile", "~/.ubo-skylattice/ubo-skylattice-client.xml", 0, 0x1,
         LOG_OTHER},
        {&configParallelDecoding, "Client.ParallelDecoding", "true", 3, 0x1, LOG_DECODER},
        {&configDoubleBuffering, "Client.DoubleBuffering", "true", 3, 0x1, LOG_DECODER},
        {&configConnectUrl, "Client.ConnectUrl", "", 0, 0x1, LOG_OTHER},
        {&configUsername, "Client.Username", "", 0, 0x1, LOG_AUTH},
        {&configPassword, "Client.Password", "", 0, 0x1, LOG_AUTH},
        {&configKioskModeEnabled, "Client.KioskMode.Enabled", "false", 3, 0x102, LOG_KISOK},
        {&configBrokerUsername, "Server.Broker.Username", "broker", 0, 0x1, brokerBit},
        {&configBrokerPassword, "Client.Broker.Password", "", 0, 0x1, brokerBit},
        {&configIgnoreCertificateError, "Client.IgnoreCertificateError", "false", 3, 0x82, LOG_AUTH},
        {&configVShaderYUV420p, "Client.OpenGL.VShaderYUV420p", "", 0, 0x1, LOG_DECODER},
        {&configFShaderYUV420p, "Client.OpenGL.FShaderYUV420p", "", 0, 0x1, LOG_DECODER},
        {&configVShaderYUV444p, "Client.OpenGL.VShaderYUV444p", "", 0, 0x1, LOG_DECODER},
        {&configFShaderYUV444p, "Client.OpenGL.FShaderYUV444p", "", 0, 0x1, LOG_DECODER},
        {&configVShaderRGB, "Client.OpenGL.VShaderRGB", "", 0, 0x1, LOG_DECODER},
        {&configFShaderRGB, "Client.OpenGL.FShaderRGB", "", 0, 0x1, LOG_DECODER},
        {&configVShaderRGBp, "Client.OpenGL.VShaderRGBp", "", 0, 0x1, LOG_DECODER},
        {&configFShaderRGBp, "Client.OpenGL.FShaderRGBp", "", 0, 0x1, LOG_DECODER},
        {&configVShaderNV12, "Client.OpenGL.VShaderNV12", "", 0, 0x1, LOG_DECODER},
        {&configFShaderNV12, "Client.OpenGL.FShaderNV12", "", 0, 0x1, LOG_DECODER},
        {&configNativeDecoding, "Client.nativeDecoding", "true", 3, 0x1, LOG_DECODER},
        {&configHwColorConversion, "Client.hwColorConversion", "true", 3, 0x1, LOG_DECODER},
        {&configEncoding, "Client.Encoding", "0,0,8", 0, 0x1, LOG_DECODER},
        {&configPersistentStorage, "Client.PersistentStorage", "true", 3, 0x82, LOG_OTHER | LOG_COPY | LOG_PASTE},
        {&configOpenGLRenderMode, "Client.openGLRenderMode", "quads", 0, 0x1, LOG_DECODER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.entry->getKey(), c.key);
        EXPECT_EQ(c.entry->storedToString(), c.stored);
        EXPECT_EQ(c.entry->getType(), c.type);
        EXPECT_EQ(c.entry->getFlags(), c.flags);
        EXPECT_EQ(c.entry->getLogMask(), c.mask);
        EXPECT_EQ(c.entry->isValueHidden(), c.entry == &configPassword || c.entry == &configBrokerPassword);
    }
    EXPECT_EQ(configDebugReportInterval.getMin(), 1);
    EXPECT_EQ(configDebugReportInterval.getMax(), -42);
    ASSERT_NE(configOpenGLRenderMode.getAllowedValues(), nullptr);
    EXPECT_EQ(*configOpenGLRenderMode.getAllowedValues(), (std::list<std::string>{"normal", "quads"}));
    EXPECT_FALSE(configEncoding.hasAllowedValues());
    EXPECT_EQ(startupWarningText, "");
    EXPECT_EQ(quickTestColourFormat, "0");
}

TEST(ClientSettings, BadValuesFromTheFileFallBackToTheDefault) {
    test::TempDir dir;
    struct Case {
        const char* body;
        std::function<std::string()> read;
        const char* expected;
        const char* warning;  // empty: none
    };
    const Case cases[] = {
        {"<Client><openGLRenderMode>fast</openGLRenderMode></Client>", [] { return configOpenGLRenderMode.get(); },
         "quads", "Illegal value 'fast' for config setting Client.openGLRenderMode.  Using default value 'quads'"},
        {"<Client><openGLRenderMode>normal</openGLRenderMode></Client>", [] { return configOpenGLRenderMode.get(); },
         "normal", ""},
        {"<Client><Debug><ReportInterval>0</ReportInterval></Debug></Client>",
         [] { return std::to_string(configDebugReportInterval.get()); }, "6",
         "Illegal value '0' for config setting Client.Debug.ReportInterval.  Using default value '6'"},
        {"<Client><Debug><ReportInterval>12</ReportInterval></Debug></Client>",
         [] { return std::to_string(configDebugReportInterval.get()); }, "12", ""},
        {"<Client><Encoding>1,6,8 &amp; -- more</Encoding></Client>", [] { return configEncoding.get(); },
         "1,6,8 & -- more", ""},
        {"<Client><KioskMode Enabled=\"true\"/></Client>",
         [] { return std::string(configKioskModeEnabled.get() ? "true" : "false"); }, "true", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(runInChild([&] {
                      test::clientLayers();
                      test::ConfigFileLayer layer(writeConfig(dir, c.body));
                      test::CapturingLogger log("debug");
                      const std::string value = c.read();
                      std::string failures;
                      if (value != c.expected) failures += "value '" + value + "'\n";
                      if (*c.warning && !log.has("WW", c.warning)) failures += "no warning:\n" + log.text();
                      if (!*c.warning && log.contains("Illegal")) failures += "unexpected warning:\n" + log.text();
                      return failures;
                  }),
                  "");
    }
}

TEST(CookieNames, DefaultsNeedNoLine) {
    EXPECT_EQ(runInChild([] {
                  test::clientLayers();
                  test::CapturingLogger log("debug");
                  std::string failures;
                  if (getSessionCookieName(true) != "SID") failures += "secure name\n";
                  if (getSessionCookieName(false) != "httpSID") failures += "plain name\n";
                  if (log.contains("Cookie name changed")) failures += log.text();
                  return failures;
              }),
              "");
}

TEST(CookieNames, AConfiguredNameIsReportedOnceAndBothNamesRegister) {
    test::TempDir dir;
    EXPECT_EQ(runInChild([&] {
                  test::clientLayers();
                  test::ConfigFileLayer layer(
                      writeConfig(dir, "<Client><HTTPSessionCookieName>plainSID</HTTPSessionCookieName></Client>"));
                  test::CapturingLogger log("debug");
                  std::string failures;
                  if (getSessionCookieName(true) != "SID") failures += "secure name\n";
                  if (getSessionCookieName(false) != "plainSID") failures += "plain name\n";
                  getSessionCookieName(false);
                  std::size_t lines = 0;
                  for (const test::CapturedLine& line : log.lines())
                      lines += line.text == "Cookie name changed: plainSID" ? 1 : 0;
                  if (lines != 1) failures += "lines:\n" + log.text();
                  for (const char* key : {"Client.SessionCookieName", "Client.HTTPSessionCookieName",
                                          "Client.LibAvDirectory", "Client.Debug.ComponentsTrace",
                                          "Client.Debug.ComponentsDebug", "Client.Debug.ComponentsVerbose"})
                      if (findConfigEntry(key) == nullptr) failures += std::string(key) + " not registered\n";
                  if (configDebugComponentsTrace.getChangeCallback() != onDebugComponentsChanged)
                      failures += "no callback\n";
                  return failures;
              }),
              "");
}

// Written files: the cookie names never, the always-written entries always,
// the passwords never with their value.
TEST(ClientSettings, WhatTheFileHoldsOfTheCentralSettings) {
    test::TempDir dir;
    for (bool writeAll : {false, true}) {
        SCOPED_TRACE(writeAll ? "write all" : "changed only");
        EXPECT_EQ(runInChild([&] {
                      test::clientLayers();
                      getSessionCookieName(true);
                      configSessionCookieName.setFromString("changedSID");
                      configIgnoreCertificateError.firstUse();
                      configPersistentStorage.firstUse();
                      configPassword.firstUse();
                      configPassword.setFromString("pw-from-command-line");
                      configBrokerPassword.firstUse();
                      configBrokerPassword.setFromString("broker-secret");
                      const std::string path = dir.file("out.xml");
                      std::string error;
                      if (!ClientConfig::instance()->writeConfigFile(path, false, error, writeAll, false))
                          return "write failed: " + error;
                      const std::string text = test::readWholeFile(path);
                      std::string failures;
                      for (const char* absent : {"SessionCookieName", "changedSID", "pw-from-command-line",
                                                 "broker-secret"})
                          if (text.find(absent) != std::string::npos) failures += std::string(absent) + " in file\n";
                      for (const char* present : {"<!-- <IgnoreCertificateError>false</IgnoreCertificateError> -->",
                                                  "<!-- <PersistentStorage>true</PersistentStorage> -->",
                                                  "<!-- <Password></Password> -->"})
                          if (text.find(present) == std::string::npos) failures += std::string(present) + " missing\n";
                      return failures.empty() ? failures : failures + text;
                  }),
                  "");
    }
}

// A password from the file and one from the command line: the run uses the
// command line's, and neither shows in any line of the log.
TEST(ClientSettings, PasswordsNeverShowInTheLog) {
    test::TempDir dir;
    EXPECT_EQ(runInChild([&] {
                  test::clientLayers();
                  test::ConfigFileLayer layer(writeConfig(
                      dir, "<Client><Password>pw-in-file</Password><Broker><Password>broker-in-file</Password>"
                           "</Broker></Client>"));
                  test::CapturingLogger log("trace");
                  setDeferredValue("Client.Password", "pw-on-command-line", true);
                  std::string failures;
                  if (configPassword.get() != "pw-on-command-line") failures += "password not from the option\n";
                  if (configBrokerPassword.get() != "broker-in-file") failures += "broker password not loaded\n";
                  std::string error;
                  bool first = false, second = false;
                  if (!updateConfigValue("Client.Broker.Password", "broker-updated", error, first, second))
                      failures += "update failed: " + error + "\n";
                  logConfigEntries();
                  if (!log.has("DD", "Client.Password set by command line option")) failures += "no option line\n";
                  bool masked = false;
                  for (const test::CapturedLine& line : log.lines())
                      masked = masked || line.text == "Configuration value 'Client.Broker.Password' => set";
                  if (!masked) failures += "no masked change line\n";
                  for (const char* secret : {"pw-in-file", "pw-on-command-line", "broker-in-file", "broker-updated"})
                      if (log.contains(secret)) failures += std::string(secret) + " logged\n";
                  return failures.empty() ? failures : failures + log.text();
              }),
              "");
}

TEST(ClientSettings, SessionCookieValueIsSharedSafelyBetweenThreads) {
    sessionCookieValue.set("");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 2000; ++i) {
                if (t % 2 == 0) {
                    sessionCookieValue.set(std::string(16 + i % 16, static_cast<char>('a' + t)));
                } else {
                    const std::string value = sessionCookieValue.get();
                    // Every value read is one that was written whole.
                    if (!value.empty() && value.find_first_not_of(value[0]) != std::string::npos) std::abort();
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    sessionCookieValue.set("cookie");
    EXPECT_EQ(sessionCookieValue.get(), "cookie");
}

}  // namespace
}  // namespace orv
