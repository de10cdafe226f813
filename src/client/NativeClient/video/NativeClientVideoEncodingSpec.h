#pragma once

// The vocabulary of the video path: the system's own colour-format codes, the
// encoding profiles, and EncodingSpec, the three numbers that describe one
// video stream. Every frame, decoder and canvas speaks in these codes; they
// are neither FFmpeg pixel formats nor OpenGL constants.
//
// Threading: the tables are constant after static initialisation; every
// function here depends only on its arguments and the tables and may be
// called from any thread without a lock.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orv {

class OrvMessage;

// Colour-format codes used by name in the code (the table below is complete).
constexpr int32_t COLOR_FORMAT_YUV420P = 0;
constexpr int32_t COLOR_FORMAT_YUV444P = 6;
constexpr int32_t COLOR_FORMAT_NV12 = 30;
constexpr int32_t COLOR_FORMAT_RGB24 = 125;
constexpr int32_t COLOR_FORMAT_RGBA = 147;
constexpr int32_t COLOR_FORMAT_GBRP = 160;
// One 32-bit word a pixel (10-bit red, green, blue, 2-bit alpha); a frame
// layout, deliberately not a row of the colour-format table.
constexpr int32_t COLOR_FORMAT_RGB10A2 = 210;
// Ends both tables; stands for "no colour format" and never matches a lookup.
constexpr int32_t COLOR_FORMAT_NONE = 99999;

// One row of the colour-format table.
struct ColorFormatEntry {
    int32_t code;
    const char* name;
    int32_t bits;  // default bits per sample
};

// One row of the encoding-profile table.
struct EncodingProfileEntry {
    int32_t encoding;     // encoding-profile code ("stream type" of the decoders)
    int32_t colorFormat;  // colour format of the decoded pictures
    int32_t bits;
    const char* name;
};

// The tables, in their fixed order; the last row of each (code / encoding
// 99999, "NONE") ends every scan and is never matched.
extern const ColorFormatEntry colorFormatTable[23];
extern const EncodingProfileEntry encodingProfileTable[14];

// The kind of one video stream. The default is H.264 baseline, YUV420p, 8 bits.
struct EncodingSpec {
    int32_t encoding = 0;
    int32_t colorFormat = 0;
    int32_t bits = 8;
};

bool operator==(const EncodingSpec& a, const EncodingSpec& b);
bool operator!=(const EncodingSpec& a, const EncodingSpec& b);

// The row's name, with withCodes followed by " (<code>)"; "UNKNOWN COLOR FORMAT"
// (never with a code) for a code not in the table.
std::string colorFormatName(int32_t code, bool withCodes = false);

// True and the row copied into out when the code is in the table; otherwise
// false and out untouched.
bool findColorFormat(int32_t code, ColorFormatEntry& out);

// Name of the first row matching both encoding and colour format, or
// "UNKNOWN ENCODING PROFILE".
std::string encodingProfileName(int32_t encoding, int32_t colorFormat);

// True and the first row with this encoding (colour format not compared)
// copied into out; otherwise false and out untouched.
bool findEncodingProfile(int32_t encoding, EncodingProfileEntry& out);

// Readable form "<profile>, <colour format>, <bits> bits"; withCodes adds the
// numeric codes after the profile and the (known) colour format.
std::string encodingSpecToText(const EncodingSpec& spec, bool withCodes = false);

// Numeric form "<encoding>,<colorFormat>,<bits>", the form parseEncodingSpec reads.
std::string encodingSpecToString(const EncodingSpec& spec);

// Parses one, two or three decimal integers separated by ",": encoding, then
// optionally colour format and bits. Missing or out-of-range (1..127) bits take
// the colour format's default. Returns false (with a critical log line) for an
// unknown encoding or colour format. spec is changed only when the result is
// true. A part that is not an integer raises Poco::SyntaxException, with spec
// unchanged; its message carries the text only in its escaped, capped log form.
bool parseEncodingSpec(EncodingSpec& spec, const std::string& text);

// The readable forms (without codes) joined by "; ".
std::string encodingSpecListToText(const std::vector<EncodingSpec>& specs);

// Replaces out with the specifications of the ";"-separated pieces that parse;
// true when at least one did. Raises like parseEncodingSpec, out then unchanged.
bool parseEncodingSpecList(const std::string& text, std::vector<EncodingSpec>& out);

// Sets the integer fields "VSSEnc", "VSSCc" and "VSSBits" of the message.
void writeEncodingSpec(const EncodingSpec& spec, OrvMessage& message);

// The default specification, then, when a message is given, each of
// "VSSEnc", "VSSCc" and "VSSBits" that it has (present and not empty) read as
// an integer. A field that is no integer raises the message's exception, with
// spec unchanged.
void readEncodingSpec(EncodingSpec& spec, const OrvMessage* message);

}  // namespace orv
