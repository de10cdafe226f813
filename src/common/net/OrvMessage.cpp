#include "common/net/OrvMessage.h"

#include <cstdio>
#include <locale>
#include <sstream>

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

}  // namespace

OrvMessage::OrvMessage(int type) {
    object = new Poco::JSON::Object();
    object->set(ORV_MSG_TYPE, static_cast<Poco::UInt32>(type));
    object->setEscapeUnicode(true);
}

OrvMessage::OrvMessage(const std::string& text) { valid = parse(text); }

bool OrvMessage::parse(std::string text) {
    // The text may be clipboard or tunnel data: only its length and a short
    // escaped prefix go into the log, never the whole input.
    auto describe = [&text]() {
        return std::to_string(text.size()) + " bytes, '" + escapeForLog(text, 32) + "'";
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
        logWarning("Can't parse message " + e.message() + ", " + describe());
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
        const bool hasData = object->has(ORV_SVR_PASTE_DATA) || object->has(ORV_SVR_COPY_DATA);
        if (!hasData) return toString();
        Poco::JSON::Object copy(*object);
        for (const std::string* key : {&ORV_SVR_PASTE_DATA, &ORV_SVR_COPY_DATA}) {
            if (!copy.has(*key)) continue;
            const Poco::Dynamic::Var value = copy.get(*key);
            std::string size = "?";
            if (value.isString()) size = std::to_string(value.extract<std::string>().size());
            copy.set(*key, "(" + size + " bytes)");
        }
        std::ostringstream out;
        copy.stringify(out, 0);
        return out.str();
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
