#include "client/NativeClient/video/NativeClientVideoEncodingSpec.h"

#include "common/net/OrvFieldNames.h"
#include "common/core/OrvLogger.h"
#include "common/net/OrvMessage.h"
#include "common/system/OrvStringUtils.h"

#include <Poco/Exception.h>
#include <Poco/NumberParser.h>

#include <cstddef>

namespace orv {

const ColorFormatEntry colorFormatTable[23] = {
    {0, "YUV420p", 8},    {1, "YUV400p", 8},  {2, "YUV410p", 8},  {3, "YUV411p", 8},
    {4, "YUV422p", 8},    {5, "YUV440p", 8},  {6, "YUV444p", 8},  {30, "NV12", 8},
    {31, "NV21", 8},      {124, "BGR24", 8},  {125, "RGB24", 8},  {128, "BGR48", 8},
    {129, "RGB48", 8},    {132, "BGR444", 8}, {133, "RGB444", 8}, {144, "ABGR", 8},
    {145, "ARGB", 8},     {146, "BGRA", 8},   {147, "RGBA", 8},   {160, "GBRP", 8},
    {180, "BGRA64", 8},   {181, "RGBA64", 8}, {COLOR_FORMAT_NONE, "NONE", 8},
};

// The second "H264_BASELINE" row is shadowed by the first and never found.
const EncodingProfileEntry encodingProfileTable[14] = {
    {0, 0, 8, "H264_BASELINE"},
    {1, 0, 8, "H264_EXTENDED"},
    {2, 0, 8, "H264_MAIN"},
    {3, 0, 8, "H264_HIGH"},
    {4, 0, 10, "H264_HIGH10"},
    {6, 6, 8, "H264_HIGH_YUV444"},
    {9, 125, 8, "H264_LOSSLESS_RGB"},
    {9, 6, 8, "H264_LOSSLESS_YUV444"},
    {0, 0, 8, "H264_BASELINE"},
    {20, 0, 8, "HEVC_MAIN"},
    {20, 6, 8, "HEVC_MAIN_YUV444"},
    {24, 6, 8, "HEVC_LOSSLESS_YUV444"},
    {22, 6, 8, "HEVC_MAIN10_YUV444"},
    {COLOR_FORMAT_NONE, COLOR_FORMAT_NONE, 0, "NONE"},
};

bool operator==(const EncodingSpec& a, const EncodingSpec& b) {
    return a.encoding == b.encoding && a.colorFormat == b.colorFormat && a.bits == b.bits;
}

bool operator!=(const EncodingSpec& a, const EncodingSpec& b) { return !(a == b); }

namespace {

// How much of a server's text a log line or an exception message shows.
constexpr std::size_t kLogTextBytes = 64;

const ColorFormatEntry* lookupColorFormat(int32_t code) {
    for (const ColorFormatEntry& row : colorFormatTable) {
        if (row.code == COLOR_FORMAT_NONE) break;
        if (row.code == code) return &row;
    }
    return nullptr;
}

// Splits at every delimiter: n delimiters always give n + 1 parts, so the
// empty text is one empty part and a trailing delimiter a final empty part.
std::vector<std::string> splitAll(const std::string& text, char delimiter) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type pos = text.find(delimiter, start);
        if (pos == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, pos - start));
        start = pos + 1;
    }
}

// Poco's message would carry the raw part; the text may come from the server.
int32_t parseNumber(const std::string& part) {
    try {
        return Poco::NumberParser::parse(part);
    } catch (const Poco::SyntaxException&) {
        throw Poco::SyntaxException("Not a valid integer", escapeForLog(part, kLogTextBytes));
    }
}

}  // namespace

std::string colorFormatName(int32_t code, bool withCodes) {
    const ColorFormatEntry* row = lookupColorFormat(code);
    if (row == nullptr) return "UNKNOWN COLOR FORMAT";
    std::string text = row->name;
    if (withCodes) text += " (" + std::to_string(code) + ")";
    return text;
}

bool findColorFormat(int32_t code, ColorFormatEntry& out) {
    const ColorFormatEntry* row = lookupColorFormat(code);
    if (row == nullptr) return false;
    out = *row;
    return true;
}

std::string encodingProfileName(int32_t encoding, int32_t colorFormat) {
    for (const EncodingProfileEntry& row : encodingProfileTable) {
        if (row.encoding == COLOR_FORMAT_NONE) break;
        if (row.encoding == encoding && row.colorFormat == colorFormat) return row.name;
    }
    return "UNKNOWN ENCODING PROFILE";
}

bool findEncodingProfile(int32_t encoding, EncodingProfileEntry& out) {
    for (const EncodingProfileEntry& row : encodingProfileTable) {
        if (row.encoding == COLOR_FORMAT_NONE) break;
        if (row.encoding == encoding) {
            out = row;
            return true;
        }
    }
    return false;
}

std::string encodingSpecToText(const EncodingSpec& spec, bool withCodes) {
    std::string text = encodingProfileName(spec.encoding, spec.colorFormat);
    if (withCodes) text += " (" + std::to_string(spec.encoding) + ")";
    text += ", ";
    text += colorFormatName(spec.colorFormat, withCodes);
    text += ", " + std::to_string(spec.bits) + " bits";
    return text;
}

std::string encodingSpecToString(const EncodingSpec& spec) {
    return std::to_string(spec.encoding) + "," + std::to_string(spec.colorFormat) + "," +
           std::to_string(spec.bits);
}

bool parseEncodingSpec(EncodingSpec& spec, const std::string& text) {
    const std::vector<std::string> parts = splitAll(text, ',');
    EncodingSpec parsed = spec;  // committed only on success

    EncodingProfileEntry profile{0, 0, 8, "-NOT-SET-"};
    if (!findEncodingProfile(parseNumber(parts[0]), profile)) {
        logCritical("Invalid encoding format specified");
        return false;
    }
    parsed.encoding = profile.encoding;

    ColorFormatEntry format{COLOR_FORMAT_NONE, "-NOT-SET-", 0};
    if (parts.size() == 1) {
        parsed.colorFormat = profile.colorFormat;
        if (!findColorFormat(parsed.colorFormat, format)) {
            logCritical("Invalid color format specified");
            return false;
        }
        parsed.bits = format.bits;
        spec = parsed;
        return true;
    }

    parsed.colorFormat = parseNumber(parts[1]);
    if (!findColorFormat(parsed.colorFormat, format)) {
        logCritical("Invalid color format specified");
        return false;
    }
    parsed.bits = format.bits;
    if (parts.size() == 2) {
        spec = parsed;
        return true;
    }

    parsed.bits = parseNumber(parts[2]);
    if (parsed.bits < 1 || parsed.bits > 127) {
        logCritical("Invalid number of bits specified, defaulting to " + std::to_string(format.bits));
        parsed.bits = format.bits;
        spec = parsed;
        return true;
    }
    if (parts.size() > 3) {
        logCritical("Malformated video encoding specification: " + escapeForLog(text, kLogTextBytes));
    }
    spec = parsed;
    return true;
}

std::string encodingSpecListToText(const std::vector<EncodingSpec>& specs) {
    std::string text;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        if (i != 0) text += "; ";
        text += encodingSpecToText(specs[i], false);
    }
    return text;
}

bool parseEncodingSpecList(const std::string& text, std::vector<EncodingSpec>& out) {
    std::vector<EncodingSpec> parsed;  // out is replaced only when no piece raised
    for (const std::string& piece : splitAll(text, ';')) {
        EncodingSpec spec;
        if (parseEncodingSpec(spec, piece)) parsed.push_back(spec);
    }
    out.swap(parsed);
    return !out.empty();
}

void writeEncodingSpec(const EncodingSpec& spec, OrvMessage& message) {
    message.setInteger(ORV_VSS_ENCODING, spec.encoding);
    message.setInteger(ORV_VSS_COLOUR_FORMAT, spec.colorFormat);
    message.setInteger(ORV_VSS_BITS, spec.bits);
}

void readEncodingSpec(EncodingSpec& spec, const OrvMessage* message) {
    EncodingSpec read;  // committed only when every present field was read
    if (message != nullptr) {
        if (message->has(ORV_VSS_ENCODING)) read.encoding = message->getInt(ORV_VSS_ENCODING);
        if (message->has(ORV_VSS_COLOUR_FORMAT)) read.colorFormat = message->getInt(ORV_VSS_COLOUR_FORMAT);
        if (message->has(ORV_VSS_BITS)) read.bits = message->getInt(ORV_VSS_BITS);
    }
    spec = read;
}

}  // namespace orv
