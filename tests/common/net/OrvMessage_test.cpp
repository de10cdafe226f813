#include "common/net/OrvMessage.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>

#include "support/CapturingLogger.h"
#include "common/net/OrvFieldNames.h"

namespace orv {
namespace {

// The text of the Poco::Exception that `fn` throws ("" when it throws none).
template <class Fn>
std::string thrownText(Fn fn) {
    try {
        fn();
    } catch (const Poco::Exception& e) {
        EXPECT_EQ(e.code(), 0);
        return e.message();
    }
    return std::string();
}

TEST(OrvMessageBuild, TypeOnlyMessageIsJustTheType) {
    OrvMessage m(12);
    EXPECT_TRUE(m.valid);
    EXPECT_EQ(m.toString(), "{\"type\":12}");
    EXPECT_EQ(m.getType(), 12);
}

TEST(OrvMessageBuild, KeysAreWrittenInByteOrderWhateverTheSetterOrder) {
    OrvMessage m(2);
    m.setString(ORV_KEY_KEY, "a");
    m.setString(ORV_KEY_EVENT, ORV_KEY_DOWN);
    EXPECT_EQ(m.toString(), "{\"Evt\":\"keydown\",\"K\":\"a\",\"type\":2}");
    OrvMessage v(100);
    v.setString(ORV_SVR_VERSION, "16.0.0");
    EXPECT_EQ(v.toString(), "{\"SvrVer\":\"16.0.0\",\"type\":100}");
}

TEST(OrvMessageBuild, SettingAKeyTwiceKeepsTheSecondValue) {
    OrvMessage m(1);
    m.setInteger("X", 1);
    m.setString("X", "two");
    EXPECT_EQ(m.toString(), "{\"X\":\"two\",\"type\":1}");
}

TEST(OrvMessageBuild, TypeIsHeldUnsigned) {
    test::CapturingLogger log;
    OrvMessage m(-1);
    EXPECT_EQ(m.toString(), "{\"type\":4294967295}");
    EXPECT_EQ(thrownText([&] { m.getType(); }), "Can't retrieve integer value of 'ORV_MSG_TYPE'");
    EXPECT_TRUE(log.contains("Can't retrieve integer value of 'ORV_MSG_TYPE' received '"));
    m.setType(7);
    EXPECT_EQ(m.getType(), 7);
}

TEST(OrvMessageBuild, NonAsciiTextIsEscapedInBuiltMessages) {
    OrvMessage m(105);
    m.setString("T", "gr\xC3\xBC\xC3\x9F");  // "grüß"
    EXPECT_EQ(m.toString(), "{\"T\":\"gr\\u00FC\\u00DF\",\"type\":105}");
    // and reads back as the same UTF-8 text
    OrvMessage back(m.toString());
    ASSERT_TRUE(back.valid);
    EXPECT_EQ(back.getString("T"), "gr\xC3\xBC\xC3\x9F");
}

// Every typed setter, through the wire and back through the typed getters.
TEST(OrvMessageRoundTrip, EveryTypedSetterAndGetter) {
    Poco::JSON::Array::Ptr array = new Poco::JSON::Array;
    array->add(1);
    array->add("two");
    OrvMessage m(101);
    m.setInteger(ORV_SVR_PARAM_NUM_SCREENS, 3);
    m.setInteger("big", 9007199254740993LL);
    m.setInteger("neg", -42);
    m.setDouble("d", 2.5);
    m.setString(ORV_CLIENT_ID, "abc \"quoted\" \\ / \n");
    m.setString("empty", "");
    m.setArray(ORV_SVR_PARAM_ALLOWED_USBDEVS, array);
    m.setInteger("flag", 1);

    OrvMessage r(m.toString());
    ASSERT_TRUE(r.valid);
    EXPECT_EQ(r.getType(), 101);
    EXPECT_EQ(r.getInt(ORV_SVR_PARAM_NUM_SCREENS), 3);
    EXPECT_EQ(r.getInt64("big"), 9007199254740993LL);
    EXPECT_EQ(r.getInt("neg"), -42);
    EXPECT_DOUBLE_EQ(r.getDouble("d"), 2.5);
    EXPECT_EQ(r.getString(ORV_CLIENT_ID), "abc \"quoted\" \\ / \n");
    EXPECT_EQ(r.getString("empty"), "");
    EXPECT_TRUE(r.has("empty"));
    EXPECT_TRUE(r.getBool("flag"));
    Poco::JSON::Array::Ptr back = r.get(ORV_SVR_PARAM_ALLOWED_USBDEVS).extract<Poco::JSON::Array::Ptr>();
    ASSERT_EQ(back->size(), 2u);
    EXPECT_EQ(back->getElement<int>(0), 1);
    EXPECT_EQ(back->getElement<std::string>(1), "two");
}

TEST(OrvMessageRoundTrip, ArrayIsSharedWithTheCaller) {
    Poco::JSON::Array::Ptr array = new Poco::JSON::Array;
    OrvMessage m(325);
    m.setArray(ORV_MSG_VH_DEVICE_LIST, array);
    array->add(5);
    EXPECT_EQ(m.toString(), "{\"VHDevList\":[5],\"type\":325}");
}

TEST(OrvMessageRoundTrip, CopiesShareOneObject) {
    OrvMessage a(std::string("{\"type\":3}"));
    OrvMessage b = a;
    b.setInteger("n", 4);
    EXPECT_EQ(a.getInt("n"), 4);
    EXPECT_EQ(a.getObject().get(), b.getObject().get());
}

// The library's own text for a JSON array taken as an object.
std::string arrayAsObjectText() {
    try {
        Poco::Dynamic::Var array = Poco::JSON::Array::Ptr(new Poco::JSON::Array);
        array.extract<Poco::JSON::Object::Ptr>();
    } catch (const Poco::Exception& e) {
        return e.message();
    }
    return "(no failure)";
}

TEST(OrvMessageParse, BadInputsFailWithOneWarningAndNoWholeText) {
    struct Case {
        const char* text;
        std::string warningStart;
    };
    const Case cases[] = {
        {"[1,2]", "Can't parse message " + arrayAsObjectText() + ", "},
        {"{", "Can't parse message "},
        {"", "Can't parse message "},
        {"42", "Can't parse message "},
        {"\"text\"", "Can't parse message "},
        {"{\"a\":1,}", "Can't parse message "},
        {"null", "Can't parse message "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        test::CapturingLogger log;
        OrvMessage m{std::string(c.text)};
        EXPECT_FALSE(m.valid);
        EXPECT_TRUE(m.object.isNull());
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].tag, "WW");
        EXPECT_EQ(lines[0].text.rfind(c.warningStart, 0), 0u) << lines[0].text;
        // the length, not the input as it stands
        const std::string end = ", " + std::to_string(std::string(c.text).size()) + " bytes";
        EXPECT_EQ(lines[0].text.size() - std::min(lines[0].text.size(), end.size()), lines[0].text.rfind(end))
            << lines[0].text;
    }
}

// A message that does not parse may still be a keystroke or clipboard data:
// the warning gives its length, none of its text.
TEST(OrvMessageParse, BadInputIsLoggedOnlyByItsLength) {
    const std::string texts[] = {
        "{\"Evt\":\"keydown\",\"K\":\"zq\",\"type\":2",  // unterminated keystroke
        "{\"Evt\":\"keydown\",\"K\":zq}",             // the parser names the byte it met
        "{\"SvrPstData\":\"\x01line\n" + std::string(5000, 's'),
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 20));
        test::CapturingLogger log;
        OrvMessage m(text);
        EXPECT_FALSE(m.valid);
        const std::string all = log.text();
        EXPECT_NE(all.find(", " + std::to_string(text.size()) + " bytes"), std::string::npos) << all;
        for (const char* hidden : {"keydown", "zq", "'z'", "line", "sss"}) EXPECT_EQ(all.find(hidden), std::string::npos) << all;
    }
}

TEST(OrvMessageParse, FailedParseKeepsThePreviousObject) {
    test::CapturingLogger log;
    OrvMessage m(std::string("{\"type\":5}"));
    EXPECT_FALSE(m.parse("not json"));
    EXPECT_EQ(m.getType(), 5);
    EXPECT_TRUE(m.parse("{\"type\":6}"));
    EXPECT_EQ(m.getType(), 6);
}

TEST(OrvMessageFields, AbsentNullAndPresent) {
    test::CapturingLogger log;
    OrvMessage m(std::string("{\"n\":null,\"v\":0,\"type\":1}"));
    ASSERT_TRUE(m.valid);
    // key: contains, has, isNull
    EXPECT_FALSE(m.contains("a"));
    EXPECT_FALSE(m.has("a"));
    EXPECT_TRUE(m.isNull("a"));
    EXPECT_TRUE(m.contains("n"));
    EXPECT_FALSE(m.has("n"));
    EXPECT_TRUE(m.isNull("n"));
    EXPECT_TRUE(m.contains("v"));
    EXPECT_TRUE(m.has("v"));
    EXPECT_FALSE(m.isNull("v"));
    EXPECT_TRUE(m.get("a").isEmpty());
    EXPECT_EQ(m.getString("n"), "");
    EXPECT_TRUE(log.contains("Can't retrieve string value of 'n' received '"));
}

// Wrong kinds and missing keys, getter by getter.
TEST(OrvMessageFields, WrongTypesAndMissingKeys) {
    test::CapturingLogger log;
    OrvMessage m(std::string("{\"t\":true,\"f\":false,\"two\":2,\"neg\":-1,\"one\":\"1\",\"word\":\"true\","
                             "\"comma\":\"3,25\",\"four\":4,\"junk\":\"abc\",\"num\":42,\"big\":4294967296,"
                             "\"obj\":{\"a\":1},\"type\":1}"));
    ASSERT_TRUE(m.valid);
    EXPECT_TRUE(m.getBool("t"));
    EXPECT_FALSE(m.getBool("f"));
    EXPECT_FALSE(m.getBool("two"));
    EXPECT_FALSE(m.getBool("neg"));
    EXPECT_TRUE(m.getBool("one"));
    EXPECT_EQ(thrownText([&] { m.getBool("word"); }), "Can't retrieve boolean value of 'word'");
    EXPECT_EQ(thrownText([&] { m.getBool("absent"); }), "Can't retrieve boolean value of 'absent'");
    EXPECT_TRUE(log.contains("Can't retrieve boolean value of 'absent' received '"));

    EXPECT_DOUBLE_EQ(m.getDouble("comma"), 3.25);
    EXPECT_DOUBLE_EQ(m.getDouble("four"), 4.0);
    EXPECT_DOUBLE_EQ(m.getDouble("junk"), 0.0);
    EXPECT_EQ(thrownText([&] { m.getDouble("absent"); }), "Can't retrieve double value of 'absent'");

    EXPECT_EQ(m.getString("num"), "42");
    EXPECT_EQ(m.getString("t"), "true");
    EXPECT_NE(m.getString("obj").find("\"a\""), std::string::npos);

    EXPECT_EQ(m.getInt("one"), 1);
    EXPECT_EQ(thrownText([&] { m.getInt("junk"); }), "Can't retrieve integer value of 'junk'");
    EXPECT_EQ(thrownText([&] { m.getInt("big"); }), "Can't retrieve integer value of 'big'");
    EXPECT_EQ(thrownText([&] { m.getInt("absent"); }), "Can't retrieve integer value of 'absent'");
    EXPECT_TRUE(log.contains("Can't retrieve integer value of 'absent' received '"));
    EXPECT_EQ(m.getInt64("big"), 4294967296LL);
    EXPECT_THROW(m.getInt64("absent"), Poco::Exception);
}

TEST(OrvMessageFields, MissingTypeIsReportedByItsConstantName) {
    test::CapturingLogger log;
    OrvMessage m(std::string("{\"a\":1}"));
    ASSERT_TRUE(m.valid);
    EXPECT_EQ(thrownText([&] { m.getType(); }), "Can't retrieve integer value of 'ORV_MSG_TYPE'");
    EXPECT_TRUE(log.contains("Can't retrieve integer value of 'ORV_MSG_TYPE' received '"));
}

TEST(OrvMessageEmpty, EveryOperationOnAnEmptyMessage) {
    test::CapturingLogger log;
    OrvMessage m(std::string("]"));
    ASSERT_FALSE(m.valid);
    log.clear();

    EXPECT_EQ(thrownText([&] { m.getType(); }), "Can't retrieve value of 'ORV_MSG_TYPE'");
    EXPECT_TRUE(log.has("EE", "Can't retrieve message type, message empty"));
    EXPECT_EQ(thrownText([&] { m.getInt("k"); }), "Can't retrieve value of 'k'");
    EXPECT_TRUE(log.has("EE", "Can't retrieve value of 'k', message empty"));
    EXPECT_EQ(thrownText([&] { m.getBool("k"); }), "Can't retrieve boolean value of 'k'");
    EXPECT_EQ(thrownText([&] { m.getDouble("k"); }), "Can't retrieve double value of 'k'");
    EXPECT_EQ(m.getString("k"), "");
    EXPECT_TRUE(log.contains("Can't retrieve string value of 'k' received '"));
    EXPECT_THROW(m.getInt64("k"), Poco::NullPointerException);
    EXPECT_THROW(m.get("k"), Poco::NullPointerException);
    EXPECT_THROW(m.has("k"), Poco::NullPointerException);
    EXPECT_THROW(m.contains("k"), Poco::NullPointerException);
    EXPECT_THROW(m.isNull("k"), Poco::NullPointerException);
    EXPECT_THROW(m.setInteger("k", 1), Poco::NullPointerException);
    EXPECT_THROW(m.setDouble("k", 1), Poco::NullPointerException);
    EXPECT_THROW(m.setString("k", ""), Poco::NullPointerException);
    EXPECT_THROW(m.setArray("k", new Poco::JSON::Array), Poco::NullPointerException);
    EXPECT_THROW(m.setType(1), Poco::NullPointerException);
    EXPECT_THROW(m.toString(), Poco::NullPointerException);
    EXPECT_TRUE(m.getObject().isNull());
    EXPECT_EQ(m.toLogString(), "(empty message)");
}

TEST(OrvMessageLog, ClipboardDataNeverReachesTheLogText) {
    OrvMessage paste(105);
    paste.setString(ORV_SVR_PASTE_DATA, "my secret clipboard");
    paste.setInteger(ORV_SVR_PASTE_FRAG_NUM, 1);
    EXPECT_EQ(paste.toLogString(), "{\"SvrPstData\":\"(19 bytes)\",\"SvrPstum\":1,\"type\":105}");
    // the message itself keeps its data
    EXPECT_EQ(paste.getString(ORV_SVR_PASTE_DATA), "my secret clipboard");
    OrvMessage copy(std::string("{\"SvrCpyData\":\"abc\",\"type\":206}"));
    EXPECT_EQ(copy.toLogString(), "{\"SvrCpyData\":\"(3 bytes)\",\"type\":206}");
    OrvMessage plain(2);
    EXPECT_EQ(plain.toLogString(), plain.toString());
}

// Messages the client builds and sends are logged by the same rule.
TEST(OrvMessageLog, BuiltMessagesShowOnlyHarmlessValues) {
    OrvMessage key(2);
    key.setString(ORV_KEY_EVENT, ORV_KEY_DOWN);
    key.setString(ORV_KEY_KEY, "\xc3\xa9");
    key.setInteger(ORV_KEY_MODS, 2);
    EXPECT_EQ(key.toLogString(), "{\"Evt\":\"(7 bytes)\",\"K\":\"(2 bytes)\",\"Mods\":\"(number)\",\"type\":2}");

    OrvMessage stats(16);
    stats.setInteger(ORV_CS_FRAME_NO, 812);
    stats.setDouble(ORV_CS_DECODE_AVG, 3.5);
    Poco::JSON::Array::Ptr list = new Poco::JSON::Array;
    list->add(7);
    list->add(std::string("guest-name"));
    stats.setArray(ORV_CSTAT_LIST, list);
    stats.setArray(ORV_VCONF_LIST, new Poco::JSON::Array);
    EXPECT_EQ(stats.toLogString(),
              "{\"CSDas\":3.5,\"CSFno\":812,\"CStatsList\":[\"(number)\",\"(10 bytes)\"],\"VConfList\":[],\"type\":16}");
}

}  // namespace
}  // namespace orv
