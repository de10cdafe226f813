#include "common/system/OrvStringUtils.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "support/CapturingLogger.h"

namespace orv {
namespace {

TEST(ReplaceText, AllScansOnceLeftToRight) {
    struct Case {
        const char* text;
        const char* search;
        const char* replacement;
        const char* expected;
    };
    const Case cases[] = {
        {"aaaa", "aa", "a", "aa"},
        {"${HOME}/x/${HOME}", "${HOME}", "/home/u", "/home/u/x//home/u"},
        {"abc", "b", "bb", "abbc"},  // the inserted text is not searched again
        {"abc", "x", "y", "abc"},
        {"", "a", "b", ""},
        {"abc", "", "zz", "abc"},  // an empty search text must not loop
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(replaceAll(c.text, c.search, c.replacement), c.expected);
    }
}

TEST(ReplaceText, FirstFromStartPosition) {
    std::string text = "a-b-c";
    EXPECT_EQ(replaceFirst(text, "-", "+", 2), "a-b+c");
    EXPECT_EQ(text, "a-b+c");
    EXPECT_EQ(replaceFirst(text, "x", "y", 0), "a-b+c");
    EXPECT_EQ(replaceFirst(text, "c", "d", text.size()), "a-b+c");
    EXPECT_THROW(replaceFirst(text, "a", "b", text.size() + 1), std::out_of_range);
}

TEST(XmlEscape, EscapesMarkupAndAmpersandAndRoundTrips) {
    struct Case {
        const char* text;
        const char* escaped;
    };
    const Case cases[] = {
        {"a<b>c", "a&lt;b&gt;c"},
        {"a&b", "a&amp;b"},
        {"&lt;", "&amp;lt;"},  // a literal entity survives the round trip
        {"\"quoted\" 'x'", "\"quoted\" 'x'"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        escapeXmlBrackets(text);
        EXPECT_EQ(text, c.escaped);
        unescapeXmlBrackets(text);
        EXPECT_EQ(text, c.text);
    }
}

TEST(SizeValue, ParseCases) {
    struct Case {
        const char* text;
        int64_t expected;
    };
    const Case cases[] = {
        {"128k", 131072},
        {"1.5m", 1572864},
        {"1.5mb", 1572864},
        {"2M", 2097152},
        {"2G", 2147483648LL},
        {"1.5g", 1610612736LL},
        {"100", 100},
        {"  42", 42},
        {"4K", 4},      // a capital K is no suffix
        {"k", 0},       // no number reads as 0
        {"1g5k", 1024}, // k is searched first
        {"12abc", 12},  // stoull stops at the first non-digit
        // Beyond 32 bits: counted in 64 bits, not truncated.
        {"2048m", 2147483648LL},
        {"4194304k", 4294967296LL},
        {"8000000M", 8388608000000LL},
        {"9223372036854775807", INT64_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseSizeValue(c.text), c.expected);
    }
}

TEST(SizeValue, ParseErrors) {
    for (const char* text : {"abc", "", "  "}) {
        SCOPED_TRACE(text);
        try {
            parseSizeValue(text);
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "stoull");
        }
    }
    for (const char* text : {"99999999999999999999", "9223372036854775808", "1e30k", "9000000000000000000m",
                             "9000000000G", "-9000000000G"}) {
        SCOPED_TRACE(text);
        try {
            parseSizeValue(text);
            ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "stoull");
        }
    }
}

TEST(SizeValue, FormatCases) {
    struct Case {
        int64_t count;
        bool kiloOnly;
        const char* expected;
    };
    const Case cases[] = {
        {0, false, "0"},
        {1023, false, "1023"},
        {1024, false, "1.0k"},
        {1536, false, "1.5k"},
        {2047, false, "1.9k"},
        {1048575, false, "1023.9k"},
        {1048576, false, "1.0M"},
        {25165824, false, "24.0M"},
        {1073741823, false, "1023.9M"},
        {1073741824, false, "1.0G"},
        {5000000000LL, false, "4.7G"},
        {3000000, true, "2929.7k"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(formatSizeValue(c.count, c.kiloOnly), c.expected);
    }
}

TEST(SizeValue, ParseReadsWhatFormatWrites) {
    for (int64_t count : {0LL, 1023LL, 1024LL, 1048575LL, 1048576LL, 25165824LL, 1073741824LL, 5000000000LL}) {
        SCOPED_TRACE(count);
        const std::string text = formatSizeValue(count, false);
        // Reading the text back and writing it again gives the same text.
        EXPECT_EQ(formatSizeValue(parseSizeValue(text.c_str()), false), text);
    }
}

TEST(SizeValue, ByteSizeUnits) {
    struct Case {
        uint64_t count;
        const char* expected;
    };
    const Case cases[] = {
        {100, "0.1 KB"},
        {1048576, "1024.0 KB"},
        {1048577, "1.0 MB"},
        {1073741824, "1024.0 MB"},
        {1073741825, "1.0 GB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(formatByteSize(c.count), c.expected);
    }
}

TEST(BoolWords, ExactWordsOnly) {
    struct Case {
        const char* text;
        bool recognised;
        bool value;
    };
    const Case cases[] = {
        {"true", true, true},   {"True", true, true},    {"TRUE", true, true},   {"1", true, true},
        {"ON", true, true},     {"On", true, true},      {"on", true, true},     {"false", true, false},
        {"False", true, false}, {"FALSE", true, false},  {"0", true, false},     {"OFF", true, false},
        {"Off", true, false},   {"off", true, false},    {"yes", false, false},  {" true", false, false},
        {"", false, false},     {"tRUE", false, false},  {"oN", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        for (bool initial : {false, true}) {
            bool value = initial;
            EXPECT_EQ(parseBoolWord(c.text, value), c.recognised);
            EXPECT_EQ(value, c.recognised ? c.value : initial);
        }
    }
    EXPECT_EQ(boolToString(true), "true");
    EXPECT_EQ(boolToString(false), "false");
}

TEST(BoolWords, WithDefaultWarnsOnlyForUnknownText) {
    test::CapturingLogger log;
    struct Case {
        const char* text;
        bool defaultValue;
        bool expected;
        bool warns;
    };
    const Case cases[] = {
        {"TrUe", false, true, false}, {"ON", false, true, false},  {"1", false, true, false},
        {"Off", true, false, false},  {"0", true, false, false},   {"FALSE", true, false, false},
        {"", true, true, false},      {"", false, false, false},   {"2", true, true, true},
        {"yes", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        log.clear();
        EXPECT_EQ(parseBoolWithDefault(c.text, c.defaultValue), c.expected);
        EXPECT_EQ(log.lines().size(), c.warns ? 1u : 0u);
    }
    log.clear();
    parseBoolWithDefault("2", true);
    EXPECT_TRUE(log.has("WW", "Can't parse boolean value '2'.  Using default value: 'true'"));
}

TEST(NumberText, FixedPointPointerAndHex) {
    EXPECT_EQ(doubleToString(3.14159, 2), "3.14");
    EXPECT_EQ(doubleToString(2, 3), "2.000");
    EXPECT_EQ(doubleToString(-0.25, 1), "-0.2");
    EXPECT_EQ(pointerToString(nullptr), "0");
    EXPECT_EQ(pointerToString(reinterpret_cast<const void*>(0xabc0)), "0xabc0");
    EXPECT_EQ(toHexString(255), "0xff");
    EXPECT_EQ(toHexString(0), "0x0");
    EXPECT_EQ(toHexString(0x30500000u), "0x30500000");
    EXPECT_EQ(toHexStringPadded(255, 4), "0x00ff");
    EXPECT_EQ(toHexStringPadded(0xabcdef, 2), "0xabcdef");
    EXPECT_EQ(toHexStringPadded(0, 0), "0x0");
    EXPECT_EQ(toHexStringPadded(UINT64_MAX, 4), "0xffffffffffffffff");
}

TEST(NumberText, BitLists) {
    EXPECT_EQ(bitsToList(0), "");
    EXPECT_EQ(bitsToList(11), "0,1,3");
    EXPECT_EQ(bitsToList(1ULL << 63), "63");
    EXPECT_EQ(bitsToList((1ULL << 33) | 1), "0,33");
}

TEST(Durations, MillisecondsAndSeconds) {
    struct MsCase {
        int64_t ms;
        const char* expected;
    };
    const MsCase msCases[] = {
        {250, "250ms"}, {-5, "-5ms"}, {0, "0ms"}, {999, "999ms"},
        {1000, "1.000s"}, {1005, "1.005s"}, {1050, "1.050s"}, {61500, "61.500s"},
    };
    for (const MsCase& c : msCases) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(formatMilliseconds(c.ms), c.expected);
    }
    struct SecCase {
        int32_t seconds;
        const char* expected;
    };
    const SecCase secCases[] = {
        {0, "0s"}, {59, "59s"}, {60, "1m 0s"}, {125, "2m 5s"}, {3599, "59m 59s"},
        {3600, "1h 0m 0s"}, {3607, "1h 0m 7s"}, {360000, "100h 0m 0s"},
    };
    for (const SecCase& c : secCases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(formatSeconds(c.seconds), c.expected);
    }
}

TEST(Abbreviate, ShortAndLongMaximum) {
    const std::string text25 = "abcdefghijklmnopqrstuvwxy";
    EXPECT_EQ(abbreviateText(text25, 25), text25);
    EXPECT_EQ(abbreviateText(text25, -1), text25);
    EXPECT_EQ(abbreviateText(text25, 10), "abcdefghi[...], 25 bytes");
    EXPECT_EQ(abbreviateText(text25, 0), "[...], 25 bytes");

    std::string text100;
    for (int i = 0; i < 100; ++i) text100 += static_cast<char>('0' + i % 10);
    EXPECT_EQ(abbreviateText(text100, 40), text100.substr(0, 19) + "\n[...]\n," + text100.substr(80) + " , 100 bytes");
    EXPECT_EQ(abbreviateText(text100, 41), text100.substr(0, 19) + "\n[...]\n," + text100.substr(80) + " , 100 bytes");
}

TEST(LogText, EscapesWhatCouldBreakOrForgeALine) {
    struct Case {
        std::string text;
        std::size_t maxBytes;
        const char* expected;
    };
    const Case cases[] = {
        {"9,125,8", 64, "9,125,8"},
        {"", 64, ""},
        {"a'b\\c\"", 10, "a\\'b\\\\c\\\""},
        {"\t\xff", 10, "\\x09\\xff"},
        {std::string("a\0b\\\xff", 5), 64, "a\\x00b\\\\\\xff"},
        {"line\r\nCC: forged\x1b[2J\x7f", 64, "line\\x0d\\x0aCC: forged\\x1b[2J\\x7f"},
        {"abcdef", 3, "abc..."},
        {"abc", 3, "abc"},
        {"\n\n", 1, "\\x0a..."},  // the cap counts input bytes, not escaped ones
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(escapeForLog(c.text, c.maxBytes), c.expected);
    }
}

TEST(LogText, SystemErrorTextIsTheSystemsText) {
    EXPECT_EQ(systemErrorText(ENOENT), std::strerror(ENOENT));
    EXPECT_EQ(systemErrorText(EACCES), std::strerror(EACCES));
    EXPECT_EQ(systemErrorText(0), std::strerror(0));
    EXPECT_EQ(systemErrorText(54321), "Unknown error 54321");
    EXPECT_EQ(systemErrorText(-3), "Unknown error -3");
}

}  // namespace
}  // namespace orv
