#include "client/NativeClient/video/NativeClientVideoEncodingSpec.h"

#include "common/net/OrvMessage.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace orv {
namespace {

// No process logger exists in these tests: critical lines go to standard
// output as "CC: <text>".
struct CapturedOutput {
    CapturedOutput() { testing::internal::CaptureStdout(); }
    std::string take() { return testing::internal::GetCapturedStdout(); }
};

TEST(ColorFormatTable, HoldsEveryFormatInOrderEndedByNone) {
    const std::vector<std::pair<int32_t, std::string>> expected = {
        {0, "YUV420p"}, {1, "YUV400p"}, {2, "YUV410p"}, {3, "YUV411p"}, {4, "YUV422p"},
        {5, "YUV440p"}, {6, "YUV444p"}, {30, "NV12"},   {31, "NV21"},   {124, "BGR24"},
        {125, "RGB24"}, {128, "BGR48"}, {129, "RGB48"}, {132, "BGR444"}, {133, "RGB444"},
        {144, "ABGR"},  {145, "ARGB"},  {146, "BGRA"},  {147, "RGBA"},  {160, "GBRP"},
        {180, "BGRA64"}, {181, "RGBA64"}, {99999, "NONE"}};
    ASSERT_EQ(expected.size(), sizeof colorFormatTable / sizeof colorFormatTable[0]);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].first, colorFormatTable[i].code);
        EXPECT_EQ(expected[i].second, colorFormatTable[i].name);
        EXPECT_EQ(8, colorFormatTable[i].bits);
    }
}

TEST(EncodingProfileTable, HoldsEveryProfileInOrderEndedByNone) {
    struct Row {
        int32_t encoding, colorFormat, bits;
        const char* name;
    };
    const std::vector<Row> expected = {
        {0, 0, 8, "H264_BASELINE"},       {1, 0, 8, "H264_EXTENDED"},
        {2, 0, 8, "H264_MAIN"},           {3, 0, 8, "H264_HIGH"},
        {4, 0, 10, "H264_HIGH10"},        {6, 6, 8, "H264_HIGH_YUV444"},
        {9, 125, 8, "H264_LOSSLESS_RGB"}, {9, 6, 8, "H264_LOSSLESS_YUV444"},
        {0, 0, 8, "H264_BASELINE"},       {20, 0, 8, "HEVC_MAIN"},
        {20, 6, 8, "HEVC_MAIN_YUV444"},   {24, 6, 8, "HEVC_LOSSLESS_YUV444"},
        {22, 6, 8, "HEVC_MAIN10_YUV444"}, {99999, 99999, 0, "NONE"}};
    ASSERT_EQ(expected.size(), sizeof encodingProfileTable / sizeof encodingProfileTable[0]);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].encoding, encodingProfileTable[i].encoding);
        EXPECT_EQ(expected[i].colorFormat, encodingProfileTable[i].colorFormat);
        EXPECT_EQ(expected[i].bits, encodingProfileTable[i].bits);
        EXPECT_STREQ(expected[i].name, encodingProfileTable[i].name);
    }
}

TEST(ColorFormatLookup, NamesAndFindByCode) {
    const struct {
        int32_t code;
        bool withCodes;
        const char* name;
    } cases[] = {
        {6, true, "YUV444p (6)"},
        {147, false, "RGBA"},
        {0, false, "YUV420p"},
        {181, true, "RGBA64 (181)"},
        {99999, false, "UNKNOWN COLOR FORMAT"},
        {99999, true, "UNKNOWN COLOR FORMAT"},
        {7, true, "UNKNOWN COLOR FORMAT"},
        {210, false, "UNKNOWN COLOR FORMAT"},
        {-1, false, "UNKNOWN COLOR FORMAT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(c.name, colorFormatName(c.code, c.withCodes));
    }

    ColorFormatEntry row{-5, "untouched", -5};
    EXPECT_FALSE(findColorFormat(99999, row));
    EXPECT_FALSE(findColorFormat(7, row));
    EXPECT_EQ(-5, row.code);
    EXPECT_STREQ("untouched", row.name);
    ASSERT_TRUE(findColorFormat(30, row));
    EXPECT_EQ(30, row.code);
    EXPECT_STREQ("NV12", row.name);
    EXPECT_EQ(8, row.bits);
}

TEST(EncodingProfileLookup, NamesAndFirstMatchByEncoding) {
    EXPECT_EQ("H264_LOSSLESS_RGB", encodingProfileName(9, 125));
    EXPECT_EQ("H264_LOSSLESS_YUV444", encodingProfileName(9, 6));
    EXPECT_EQ("HEVC_MAIN10_YUV444", encodingProfileName(22, 6));
    EXPECT_EQ("UNKNOWN ENCODING PROFILE", encodingProfileName(0, 6));
    EXPECT_EQ("UNKNOWN ENCODING PROFILE", encodingProfileName(99999, 99999));

    EncodingProfileEntry row{-1, -1, -1, "untouched"};
    ASSERT_TRUE(findEncodingProfile(9, row));
    EXPECT_EQ(9, row.encoding);
    EXPECT_EQ(125, row.colorFormat);
    EXPECT_EQ(8, row.bits);
    EXPECT_STREQ("H264_LOSSLESS_RGB", row.name);
    ASSERT_TRUE(findEncodingProfile(20, row));
    EXPECT_STREQ("HEVC_MAIN", row.name);
    EXPECT_EQ(0, row.colorFormat);

    EncodingProfileEntry other{-1, -1, -1, "untouched"};
    EXPECT_FALSE(findEncodingProfile(5, other));
    EXPECT_FALSE(findEncodingProfile(99999, other));
    EXPECT_EQ(-1, other.encoding);
    EXPECT_STREQ("untouched", other.name);
}

TEST(EncodingSpecText, ReadableAndNumericForms) {
    EXPECT_EQ("H264_BASELINE, YUV420p, 8 bits", encodingSpecToText(EncodingSpec{}));
    EXPECT_EQ("H264_BASELINE (0), YUV420p (0), 8 bits", encodingSpecToText(EncodingSpec{}, true));
    EXPECT_EQ("HEVC_MAIN10_YUV444, YUV444p, 8 bits", encodingSpecToText(EncodingSpec{22, 6, 8}));
    EXPECT_EQ("UNKNOWN ENCODING PROFILE (5), UNKNOWN COLOR FORMAT, 8 bits",
              encodingSpecToText(EncodingSpec{5, 7, 8}, true));
    EXPECT_EQ("9,125,8", encodingSpecToString(EncodingSpec{9, 125, 8}));
    EXPECT_EQ("-1,0,8", encodingSpecToString(EncodingSpec{-1, 0, 8}));
    EXPECT_EQ("", encodingSpecListToText({}));
    EXPECT_EQ("H264_BASELINE, YUV420p, 8 bits; H264_LOSSLESS_RGB, RGB24, 8 bits",
              encodingSpecListToText({EncodingSpec{}, EncodingSpec{9, 125, 8}}));
}

TEST(ParseEncodingSpec, AcceptedTexts) {
    const struct {
        const char* text;
        EncodingSpec expected;
        const char* logged;  // critical line expected, or empty
    } cases[] = {
        {"9", {9, 125, 8}, ""},
        {"20", {20, 0, 8}, ""},
        {"4", {4, 0, 8}, ""},  // the profile row's 10 bits are not taken
        {"6,6", {6, 6, 8}, ""},
        {"0,30", {0, 30, 8}, ""},
        {"0,0,10", {0, 0, 10}, ""},
        {"0,0,127", {0, 0, 127}, ""},
        {"0,0,1", {0, 0, 1}, ""},
        {"0, 0, 8", {0, 0, 8}, ""},
        {"+3,-0,+8", {3, 0, 8}, ""},
        {"0,0,0", {0, 0, 8}, "CC: Invalid number of bits specified, defaulting to 8\n"},
        {"0,0,128", {0, 0, 8}, "CC: Invalid number of bits specified, defaulting to 8\n"},
        {"0,0,-1", {0, 0, 8}, "CC: Invalid number of bits specified, defaulting to 8\n"},
        {"0,0,8,1", {0, 0, 8}, "CC: Malformated video encoding specification: 0,0,8,1\n"},
        {"0,0,8,", {0, 0, 8}, "CC: Malformated video encoding specification: 0,0,8,\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EncodingSpec spec{22, 6, 99};
        CapturedOutput output;
        EXPECT_TRUE(parseEncodingSpec(spec, c.text));
        EXPECT_EQ(c.logged, output.take());
        EXPECT_EQ(c.expected, spec);
    }
    EXPECT_EQ("UNKNOWN ENCODING PROFILE, NV12, 8 bits", encodingSpecToText(EncodingSpec{0, 30, 8}));
}

TEST(ParseEncodingSpec, RejectedTextsLeaveTheSpecificationUnchanged) {
    const struct {
        const char* text;
        const char* logged;
    } cases[] = {
        {"5,0,8", "CC: Invalid encoding format specified\n"},
        {"99999", "CC: Invalid encoding format specified\n"},
        {"0,7,10", "CC: Invalid color format specified\n"},
        {"0,99999", "CC: Invalid color format specified\n"},
        {"9,210,8", "CC: Invalid color format specified\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EncodingSpec spec{6, 6, 8};
        CapturedOutput output;
        EXPECT_FALSE(parseEncodingSpec(spec, c.text));
        EXPECT_EQ(c.logged, output.take());
        EXPECT_EQ((EncodingSpec{6, 6, 8}), spec);
    }
}

TEST(ParseEncodingSpec, NonIntegerPartsRaiseAndLeaveTheSpecificationUnchanged) {
    for (const char* text : {"", "x", "0,x", "0 ", "0,0,", "0,0,8x", "0,99999999999"}) {
        SCOPED_TRACE(text);
        EncodingSpec spec{6, 6, 8};
        EXPECT_THROW(parseEncodingSpec(spec, text), Poco::SyntaxException);
        EXPECT_EQ((EncodingSpec{6, 6, 8}), spec);
    }
}

TEST(ParseEncodingSpec, ServerTextIsEscapedAndCappedInLogAndException) {
    const std::string hostile = "0,0,8,\n99:99 CC: forged line\x1b[2J" + std::string(500, 'A');
    EncodingSpec spec;
    CapturedOutput output;
    EXPECT_TRUE(parseEncodingSpec(spec, hostile));
    const std::string logged = output.take();
    EXPECT_EQ(1u, static_cast<std::size_t>(std::count(logged.begin(), logged.end(), '\n')));
    EXPECT_NE(std::string::npos, logged.find("0,0,8,\\x0a99:99 CC: forged line\\x1b[2J"));
    EXPECT_LT(logged.size(), 140u);
    EXPECT_NE(std::string::npos, logged.find("...\n"));

    try {
        parseEncodingSpec(spec, "0,\n\x7f" + std::string(300, 'B'));
        FAIL() << "no exception";
    } catch (const Poco::SyntaxException& e) {
        const std::string message = e.displayText();
        EXPECT_EQ(std::string::npos, message.find('\n'));
        EXPECT_NE(std::string::npos, message.find("\\x0a\\x7f"));
        EXPECT_LT(message.size(), 140u);
    }
}

TEST(ParseEncodingSpec, NumericFormRoundTrips) {
    for (const EncodingProfileEntry& profile : encodingProfileTable) {
        if (profile.encoding == 99999) break;
        for (const ColorFormatEntry& format : colorFormatTable) {
            if (format.code == 99999) break;
            for (int32_t bits : {1, 8, 10, 127}) {
                const EncodingSpec original{profile.encoding, format.code, bits};
                EncodingSpec parsed{-7, -7, -7};
                ASSERT_TRUE(parseEncodingSpec(parsed, encodingSpecToString(original)));
                ASSERT_EQ(original, parsed) << encodingSpecToString(original);
            }
        }
    }
}

TEST(ParseEncodingSpecList, KeepsThePiecesThatParse) {
    std::vector<EncodingSpec> list{EncodingSpec{22, 6, 8}};
    CapturedOutput output;
    EXPECT_TRUE(parseEncodingSpecList("0,0,8;5;9", list));
    EXPECT_EQ("CC: Invalid encoding format specified\n", output.take());
    EXPECT_EQ((std::vector<EncodingSpec>{EncodingSpec{0, 0, 8}, EncodingSpec{9, 125, 8}}), list);

    EXPECT_TRUE(parseEncodingSpecList("0,0,8; 6,6", list));
    EXPECT_EQ((std::vector<EncodingSpec>{EncodingSpec{0, 0, 8}, EncodingSpec{6, 6, 8}}), list);

    CapturedOutput quiet;
    EXPECT_FALSE(parseEncodingSpecList("5", list));
    quiet.take();
    EXPECT_TRUE(list.empty());

    list = {EncodingSpec{22, 6, 8}};
    EXPECT_THROW(parseEncodingSpecList("9;x", list), Poco::SyntaxException);
    EXPECT_EQ((std::vector<EncodingSpec>{EncodingSpec{22, 6, 8}}), list);
}

TEST(EncodingSpecMessage, WritesAndReadsTheThreeFields) {
    OrvMessage message(102);
    writeEncodingSpec(EncodingSpec{9, 125, 10}, message);
    EXPECT_EQ(R"({"VSSBits":10,"VSSCc":125,"VSSEnc":9,"type":102})", message.toString());
    EncodingSpec read{1, 2, 3};
    readEncodingSpec(read, &message);
    EXPECT_EQ((EncodingSpec{9, 125, 10}), read);

    // Absent or empty fields keep the defaults; no message gives the default.
    OrvMessage partial(std::string(R"({"type":102,"VSSCc":6,"VSSBits":null})"));
    ASSERT_TRUE(partial.valid);
    readEncodingSpec(read, &partial);
    EXPECT_EQ((EncodingSpec{0, 6, 8}), read);
    read = EncodingSpec{1, 2, 3};
    readEncodingSpec(read, nullptr);
    EXPECT_EQ(EncodingSpec{}, read);

    // A field that is no integer raises and changes nothing.
    OrvMessage bad(std::string(R"({"type":102,"VSSEnc":9,"VSSCc":"x"})"));
    read = EncodingSpec{1, 2, 3};
    CapturedOutput output;
    EXPECT_THROW(readEncodingSpec(read, &bad), Poco::Exception);
    output.take();
    EXPECT_EQ((EncodingSpec{1, 2, 3}), read);
}

}  // namespace
}  // namespace orv
