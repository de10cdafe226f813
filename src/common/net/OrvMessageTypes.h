// Names of the protocol's message types and the dotted version parsers.
//
// The dispatcher of the server connection names each received message by its
// type in log lines; its version checks read the message-format version (two
// dotted numbers) and the server's version (three) with these parsers.
//
// Threading: the tables are constant; every function is pure and may be
// called from any thread.
#pragma once

#include <cstddef>
#include <string>

namespace orv {

/// The message format version the client speaks.
inline constexpr int ORV_MESSAGE_FORMAT_VERSION = 5;

/// One row of a name table.
struct MessageTypeRow {
    int number;
    const char* name;
};

/// The message-type table in ascending order of number (71 rows, -1 "NONE" first).
extern const MessageTypeRow messageTypeTable[];
extern const std::size_t messageTypeTableSize;

/// The short names of the input-related types (8 rows).
extern const MessageTypeRow messageCodeTable[];
extern const std::size_t messageCodeTableSize;

/// The name of a message type, such as "CLNT_VIDEO_SETUP" for 12;
/// "TYPE_NOT_MAPPED" for any number without a name.
std::string messageTypeName(int type);

/// The short input name ("keyboard" for 2); "MessageType " and the number
/// in decimal for any other number.
std::string messageCodeName(int number);

/// Reads "major.minor.patch" or "major.minor". All three start at -1; each
/// part is stored as soon as it is read, so the parts before a failing one
/// keep their values. False when the text has no point after its first
/// character, or a part is no 32-bit integer (commas inside a part are
/// ignored; leading blanks and a sign are allowed).
bool parseVersion(const std::string& text, int& major, int& minor, int& patch);

/// Reads "major.minor": minor (the whole rest after the first point) is read
/// first, then major. Both start at -1; false when there is no point after
/// the first character or a part is no 32-bit integer.
bool parseProtocolVersion(const std::string& text, int& major, int& minor);

}  // namespace orv
