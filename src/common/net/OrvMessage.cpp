#include "common/net/OrvMessage.h"

#include <cstdio>
#include <locale>
#include <sstream>
#include <typeinfo>
#include <unordered_set>

#include <Poco/Exception.h>
#include <Poco/JSON/ParseHandler.h>
#include <Poco/JSON/Parser.h>

#include "common/net/OrvFieldNames.h"
#include "common/core/OrvLogger.h"
#include "common/system/OrvStringUtils.h"

namespace orv {

namespace {

// The library's failures carry their kind and message; that is what the
// getters' log lines report after "received '".
std::string failureText(const Poco::Exception& e) { return e.displayText(); }

// Fields whose values may go into a log line: the type, ids, sizes, counts,
// frame numbers and statistics. Any other value (keystrokes, clipboard data,
// names, download keys, positions, texts) is replaced by its kind, and only a
// number or a boolean of these fields is shown.
bool isHarmlessField(const std::string& key) {
    static const std::unordered_set<std::string> fields = {
        ORV_MSG_TYPE, ORV_MSG_SCREEN_ID, ORV_SVR_VIDEO_PAUSED, ORV_SVR_AUDIO_PAUSED,
        ORV_SVR_PARAM_NUM_SCREENS, ORV_SVR_PARAM_NUM_DEVICES, ORV_SVR_PARAM_UPLOAD_LIMIT,
        ORV_SCREEN_ID, ORV_SCREEN_WIDTH, ORV_SCREEN_HEIGHT, ORV_SCREEN_ENC_WIDTH, ORV_SCREEN_ENC_HEIGHT,
        ORV_SCREEN_X_OFFSET, ORV_SCREEN_Y_OFFSET,
        ORV_SVR_PARAM_PASTE_TOTALSIZE, ORV_SVR_PARAM_PASTE_FRAGSIZE, ORV_SVR_PARAM_PASTE_BANDWIDTH,
        ORV_MS_WIDTH, ORV_MS_HEIGHT,
        ORV_SVR_VS_PARAM_CONFIG_NO, ORV_SVR_VS_PARAM_FRAMERATE, ORV_SVR_VS_PARAM_WIDTH, ORV_SVR_VS_PARAM_HEIGHT,
        ORV_SVR_VS_PARAM_QUALITY, ORV_SVR_VS_PARAM_SERVER_WIDTH, ORV_SVR_VS_PARAM_SERVER_HEIGHT,
        ORV_SVR_STAT_REQUEST_SVR_FRNO, ORV_SVR_STAT_REQUEST_ONLY_ACK, ORV_SVR_STAT_REQUEST_CLIENT_COUNT,
        ORV_SVR_STAT_REQUEST_FPI, ORV_SVR_STAT_REQUEST_SUPP_FPI, ORV_SVR_STAT_REQUEST_CURR_FPI,
        ORV_SVR_STAT_REQUEST_BPI, ORV_SVR_STAT_REQUEST_BPI_AUDIO, ORV_SVR_STAT_REQUEST_MIN_PING,
        ORV_SVR_STAT_REQUEST_CURR_PING,
        ORV_SVR_COPY_FRAG_NUM, ORV_SVR_COPY_FRAG_TOTAL, ORV_SVR_PASTE_FRAG_NUM, ORV_SVR_PASTE_FRAG_TOTAL,
        ORV_WARNING_CODE, ORV_WARNING_DISPLAY_TIME, ORV_CI_HEIGHT, ORV_CI_WIDTH,
        ORV_CS_FRAME_NO, ORV_CS_SVR_FRAME_NO, ORV_CS_BACKLOG, ORV_CS_DECODE_AVG, ORV_CS_DECODE_SUM,
        ORV_CS_DECODE_MAX, ORV_CS_FRAME_SIZE_AVG, ORV_CS_FRAME_SIZE_SUM, ORV_CS_FRAME_SIZE_MAX,
        ORV_CS_FRAMES_PER_INTERVAL,
        ORV_CHANGE_FRAMERATE, ORV_CHANGE_BITRATE, ORV_CHANGE_QUALITY, ORV_CHANGE_WIDTH, ORV_CHANGE_HEIGHT,
        ORV_ERROR_CODE, ORV_ERROR_TIMEOUT, ORV_NEXT_FRAME,
        ORV_CSTAT_FRAMERATE, ORV_CSTAT_SUPP_FRAMERATE, ORV_CSTAT_SVR_FRAMERATE, ORV_CSTAT_CURR_BITRATE,
        ORV_CSTAT_TARGET_BITRATE, ORV_CSTAT_PING_TIME,
        ORV_TUN_ID,
        ORV_AUDIO_SAMPLE_RATE, ORV_AUDIO_CHANNELS, ORV_AUDIO_BITS_PER_SAMPLE, ORV_AUDIO_SAMPLES_PER_FRAME,
        ORV_TIME_STAMP,
        ORV_VQS_FRAMERATE, ORV_VQS_QUALITY, ORV_VQS_AVG_BITRATE, ORV_VQS_PEAK_BITRATE, ORV_VQS_ENC_WIDTH,
        ORV_VQS_ENC_HEIGHT, ORV_VQS_SVR_WIDTH, ORV_VQS_SVR_HEIGHT, ORV_VSS_BITS,
        ORV_DOWNLOAD_SIZE,
    };
    return fields.count(key) != 0;
}

// Keys are shown when they are the protocol's field names; any other key may
// itself be data.
bool isKnownField(const std::string& key) {
    static const std::unordered_set<std::string> names = [] {
        std::unordered_set<std::string> all;
        for (const std::string* name : fieldNameTable()) all.insert(*name);
        return all;
    }();
    return names.count(key) != 0;
}

void appendLogObject(std::string& out, const Poco::JSON::Object& object);

// One value in its log form: `show` tells whether a number or boolean may be
// written as it is; a text is written as its length, nested objects and
// arrays by the same rules.
void appendLogValue(std::string& out, const Poco::Dynamic::Var& value, bool show) {
    if (value.isEmpty()) {
        out += "null";
    } else if (value.type() == typeid(Poco::JSON::Object::Ptr)) {
        const Poco::JSON::Object::Ptr nested = value.extract<Poco::JSON::Object::Ptr>();
        if (nested.isNull()) {
            out += "null";
        } else {
            appendLogObject(out, *nested);
        }
    } else if (value.type() == typeid(Poco::JSON::Array::Ptr)) {
        const Poco::JSON::Array::Ptr array = value.extract<Poco::JSON::Array::Ptr>();
        out += '[';
        if (!array.isNull()) {
            for (std::size_t i = 0; i < array->size(); ++i) {
                if (i > 0) out += ',';
                appendLogValue(out, array->get(static_cast<unsigned int>(i)), show);
            }
        }
        out += ']';
    } else if (value.isString()) {
        out += "\"(" + std::to_string(value.extract<std::string>().size()) + " bytes)\"";
    } else if (value.isBoolean()) {
        out += show ? (value.convert<bool>() ? "true" : "false") : "\"(boolean)\"";
    } else if (value.isNumeric()) {
        out += show ? value.convert<std::string>() : std::string("\"(number)\"");
    } else {
        out += "\"(value)\"";
    }
}

void appendLogObject(std::string& out, const Poco::JSON::Object& object) {
    out += '{';
    bool first = true;
    for (const auto& entry : object) {
        if (!first) out += ',';
        first = false;
        const bool known = isKnownField(entry.first);
        out += known ? "\"" + entry.first + "\":" : std::string("\"(unknown field)\":");
        appendLogValue(out, entry.second, known && isHarmlessField(entry.first));
    }
    out += '}';
}

}  // namespace

OrvMessage::OrvMessage(int type) {
    object = new Poco::JSON::Object();
    object->set(ORV_MSG_TYPE, static_cast<Poco::UInt32>(type));
    object->setEscapeUnicode(true);
}

OrvMessage::OrvMessage(const std::string& text) { valid = parse(text); }

bool OrvMessage::parse(std::string text) {
    // The text may hold keystrokes, clipboard or tunnel data: only its
    // length goes into the log.
    auto describe = [&text]() { return std::to_string(text.size()) + " bytes"; };
    // The parser names the byte it stumbled on ("unexpected byte 'a'"), which
    // may be the one typed key of the message.
    auto withoutBytes = [](std::string message) {
        static const std::string lead = "byte '";
        for (std::size_t at = message.find(lead); at != std::string::npos; at = message.find(lead, at)) {
            at += lead.size();
            const std::size_t end = message.find('\'', at);
            if (end == std::string::npos) break;
            message.replace(at, end - at, "?");
        }
        return message;
    };
    try {
        Poco::JSON::ParseHandler::Ptr handler = new Poco::JSON::ParseHandler(false);
        Poco::JSON::Parser parser(handler);
        parser.parse(text);
        Poco::Dynamic::Var result = handler->asVar();
        Poco::JSON::Object::Ptr parsed = result.extract<Poco::JSON::Object::Ptr>();
        object = parsed;
        return true;
    } catch (const Poco::Exception& e) {
        logWarning("Can't parse message " + withoutBytes(e.message()) + ", " + describe());
    } catch (...) {
        logWarning("Can't parse message " + describe());
    }
    return false;
}

const Poco::JSON::Object& OrvMessage::requireObject() const {
    if (object.isNull()) throw Poco::NullPointerException();
    return *object;
}

std::string OrvMessage::toString() const {
    std::ostringstream out;
    requireObject().stringify(out, 0);
    return out.str();
}

std::string OrvMessage::toLogString() const {
    if (object.isNull()) return "(empty message)";
    try {
        std::string out;
        appendLogObject(out, *object);
        return out;
    } catch (...) {
        return "(unprintable message)";
    }
}

Poco::Dynamic::Var OrvMessage::get(const std::string& key) const { return requireObject().get(key); }

bool OrvMessage::has(const std::string& key) const {
    const Poco::JSON::Object& obj = requireObject();
    return obj.has(key) && !obj.get(key).isEmpty();
}

bool OrvMessage::contains(const std::string& key) const { return requireObject().has(key); }

bool OrvMessage::isNull(const std::string& key) const {
    const Poco::JSON::Object& obj = requireObject();
    return !obj.has(key) || obj.get(key).isEmpty();
}

void OrvMessage::setInteger(const std::string& key, long long value) {
    requireObject();
    object->set(key, static_cast<Poco::Int64>(value));
}

void OrvMessage::setDouble(const std::string& key, double value) {
    requireObject();
    object->set(key, value);
}

void OrvMessage::setString(const std::string& key, const std::string& value) {
    requireObject();
    object->set(key, value);
}

void OrvMessage::setArray(const std::string& key, Poco::JSON::Array::Ptr array) {
    requireObject();
    object->set(key, array);
}

void OrvMessage::setType(int type) {
    requireObject();
    object->set(ORV_MSG_TYPE, static_cast<Poco::UInt32>(type));
}

int OrvMessage::getType() const {
    if (object.isNull()) {
        logError("Can't retrieve message type, message empty");
        throw Poco::Exception("Can't retrieve value of 'ORV_MSG_TYPE'");
    }
    try {
        return object->get(ORV_MSG_TYPE).convert<int>();
    } catch (const Poco::Exception& e) {
        logError("Can't retrieve integer value of 'ORV_MSG_TYPE' received '" + failureText(e) + "'");
    }
    throw Poco::Exception("Can't retrieve integer value of 'ORV_MSG_TYPE'");
}

int OrvMessage::getInt(const std::string& key) const {
    if (object.isNull()) {
        logError("Can't retrieve value of '" + key + "', message empty");
        throw Poco::Exception("Can't retrieve value of '" + key + "'");
    }
    try {
        return object->get(key).convert<int>();
    } catch (const Poco::Exception& e) {
        logError("Can't retrieve integer value of '" + key + "' received '" + failureText(e) + "'");
    }
    throw Poco::Exception("Can't retrieve integer value of '" + key + "'");
}

long long OrvMessage::getInt64(const std::string& key) const {
    return requireObject().get(key).convert<Poco::Int64>();
}

bool OrvMessage::getBool(const std::string& key) const {
    try {
        return requireObject().get(key).convert<int>() == 1;
    } catch (const Poco::Exception& e) {
        ORV_LOG_DEBUG("Can't retrieve boolean value of '" + key + "' received '" + failureText(e) + "'");
    }
    throw Poco::Exception("Can't retrieve boolean value of '" + key + "'");
}

double OrvMessage::getDouble(const std::string& key) const {
    std::string text;
    try {
        text = requireObject().get(key).convert<std::string>();
    } catch (const Poco::Exception& e) {
        ORV_LOG_DEBUG("Can't retrieve double value of '" + key + "' received '" + failureText(e) + "'");
        throw Poco::Exception("Can't retrieve double value of '" + key + "'");
    }
    for (char& c : text)
        if (c == ',') c = '.';
    // Read with the classic locale so that the decimal point is always ".".
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double value = 0.0;
    if (!(in >> value)) return 0.0;
    return value;
}

std::string OrvMessage::getString(const std::string& key) const {
    try {
        const Poco::Dynamic::Var value = requireObject().get(key);
        if (value.isString()) return value.extract<std::string>();
        return value.convert<std::string>();
    } catch (const Poco::Exception& e) {
        logError("Can't retrieve string value of '" + key + "' received '" + failureText(e) + "'");
    }
    return std::string();
}

}  // namespace orv
