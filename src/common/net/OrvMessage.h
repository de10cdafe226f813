// The protocol message: one JSON object with an integer "type" and short keys.
//
// Every message the client exchanges with the server, with the page over the
// js-bridge, and between USB support and the server is an OrvMessage. Senders
// build one from a type, set fields and send toString() as one text frame;
// receivers build one from the frame's text, test `valid`, read the type with
// getType and the fields with the typed getters. Keys are the constants of
// OrvFieldNames.h; log lines name a missing field by its constant.
//
// Threading: no lock. A copy shares the one JSON object (its reference count
// is atomic), so a message handed to another thread inside an event must then
// be used by that thread only.
#pragma once

#include <string>

#include <Poco/Dynamic/Var.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>

namespace orv {

class OrvMessage {
public:
    /// A new object with "type" set to `type` held as an unsigned 32-bit
    /// number (so -1 is stored as 4294967295); unicode escaping on; valid.
    explicit OrvMessage(int type);
    /// Parses `text`; `valid` tells whether it was a JSON object. On failure
    /// the message is empty (null object) and one warning line was written.
    explicit OrvMessage(const std::string& text);

    /// Replaces the object by the JSON object in `text` and answers true. On
    /// a syntax error, a top level that is no object, or any other failure:
    /// a warning line (the failure and the input's length, none of its
    /// text), the object unchanged, false.
    bool parse(std::string text);

    /// Compact JSON, keys in ascending byte order, no blanks.
    /// Throws Poco::NullPointerException on an empty message.
    std::string toString() const;

    /// The message for log lines, shaped like toString: every field name is
    /// shown (a key that is no field name as "(unknown field)"), but a value
    /// only when its field is on a short list of harmless ones (the type, ids,
    /// sizes, counts, statistics) and it is a number or boolean. Any other
    /// text is written as its length ("(5 bytes)"), any other number or
    /// boolean as "(number)" or "(boolean)"; nested objects and arrays follow
    /// the same rules. Never throws: an empty message gives "(empty message)".
    std::string toLogString() const;

    /// The key's value; an empty value when the key is absent.
    /// These four throw Poco::NullPointerException on an empty message.
    Poco::Dynamic::Var get(const std::string& key) const;
    /// The key is present and its value is not empty (JSON null is empty).
    bool has(const std::string& key) const;
    /// The key is present, whatever its value.
    bool contains(const std::string& key) const;
    /// The key is absent or its value is empty.
    bool isNull(const std::string& key) const;

    /// Setters replace the key's value. Throw Poco::NullPointerException on an
    /// empty message. setArray shares the caller's array (later changes show).
    void setInteger(const std::string& key, long long value);
    void setDouble(const std::string& key, double value);
    void setString(const std::string& key, const std::string& value);
    void setArray(const std::string& key, Poco::JSON::Array::Ptr array);
    void setType(int type);

    /// "type" as a 32-bit integer. Logs an error line and throws Poco::Exception
    /// "Can't retrieve integer value of 'ORV_MSG_TYPE'" when it is missing or no
    /// such integer; on an empty message "Can't retrieve value of 'ORV_MSG_TYPE'".
    int getType() const;
    /// The value as a 32-bit integer; logs an error line and throws
    /// Poco::Exception "Can't retrieve integer value of '<key>'" (empty message:
    /// "Can't retrieve value of '<key>'").
    int getInt(const std::string& key) const;
    /// The value as a signed 64-bit integer; the library's exception on any
    /// failure (Poco::NullPointerException on an empty message), no log line.
    long long getInt64(const std::string& key) const;
    /// True exactly when the value converts to the 32-bit integer 1 (1, true,
    /// "1"). Debug line and Poco::Exception "Can't retrieve boolean value of
    /// '<key>'" on failure, an empty message included.
    bool getBool(const std::string& key) const;
    /// The value's text with "," read as ".", as a decimal number from its
    /// start (0.0 when none stands there). Debug line and Poco::Exception
    /// "Can't retrieve double value of '<key>'" on failure.
    double getDouble(const std::string& key) const;
    /// The value as text (numbers in decimal, booleans "true"/"false"). Never
    /// throws: on any failure, an empty message included, an error line and "".
    std::string getString(const std::string& key) const;

    /// The JSON object itself (null in an empty message). Never throws.
    Poco::JSON::Object::Ptr& getObject() { return object; }

    /// The JSON object; null in an empty message.
    Poco::JSON::Object::Ptr object;
    /// True after construction from a type; after construction from text, the
    /// result of its parse.
    bool valid = true;

private:
    const Poco::JSON::Object& requireObject() const;
};

}  // namespace orv
