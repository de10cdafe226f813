#include "common/system/OrvStringUtils.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "common/core/OrvLogger.h"

namespace orv {

namespace {

std::atomic<bool> globalFlag{false};

// 2^63 as a double: the first value that no longer fits a signed 64-bit count.
constexpr double kInt64Limit = 9223372036854775808.0;

// One tenth digit, truncated so that the value never rounds up into the next
// whole number (1023.99 stays 1023.9).
std::string scaledText(double value, const char* suffix) {
    const double whole = std::floor(value);
    int digit = static_cast<int>((value - whole) * 10.0 + 0.5);
    if (digit >= 10) digit = 9;
    return std::to_string(static_cast<int64_t>(whole)) + "." + std::to_string(digit) + suffix;
}

// strerror_r comes in two forms: the GNU one returns the text (which may or may
// not be in the buffer), the POSIX one fills the buffer and returns 0.
[[maybe_unused]] const char* strerrorResult(const char* text, const char*) { return text; }
[[maybe_unused]] const char* strerrorResult(int failed, const char* buffer) {
    return failed == 0 ? buffer : nullptr;
}

std::string asciiLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

std::string replaceAll(std::string text, const std::string& search, const std::string& replacement) {
    if (search.empty()) return text;
    std::string::size_type pos = 0;
    while ((pos = text.find(search, pos)) != std::string::npos) {
        text.replace(pos, search.size(), replacement);
        pos += replacement.size();
    }
    return text;
}

std::string& replaceFirst(std::string& text, const std::string& search, const std::string& replacement,
                          std::string::size_type start) {
    if (start > text.size()) throw std::out_of_range("replaceFirst: start position beyond the text");
    const std::string::size_type pos = text.find(search, start);
    if (pos != std::string::npos) text.replace(pos, search.size(), replacement);
    return text;
}

void escapeXmlBrackets(std::string& text) {
    // "&" goes first: a raw ampersand would make the file unreadable as XML,
    // and escaping it last would mangle the entities written before.
    text = replaceAll(std::move(text), "&", "&amp;");
    text = replaceAll(std::move(text), ">", "&gt;");
    text = replaceAll(std::move(text), "<", "&lt;");
}

void unescapeXmlBrackets(std::string& text) {
    text = replaceAll(std::move(text), "&gt;", ">");
    text = replaceAll(std::move(text), "&lt;", "<");
    text = replaceAll(std::move(text), "&amp;", "&");
}

int64_t parseSizeValue(const char* text) {
    const std::string value = text != nullptr ? text : "";
    struct Suffix {
        char letter;
        double factor;
        bool giga;
    };
    static const Suffix suffixes[] = {
        {'k', 1024.0, false},        {'m', 1024.0 * 1024.0, false}, {'M', 1024.0 * 1024.0, false},
        {'g', 1024.0 * 1024.0, true}, {'G', 1024.0 * 1024.0, true},
    };
    for (const Suffix& suffix : suffixes) {
        const std::string::size_type pos = value.find(suffix.letter);
        if (pos == std::string::npos) continue;
        const std::string number = value.substr(0, pos);
        const double scaled = std::strtod(number.c_str(), nullptr) * suffix.factor + 0.5;
        // Giga values are counted in kilobytes first and shifted by 10 bits.
        const double limit = suffix.giga ? kInt64Limit / 1024.0 : kInt64Limit;
        if (!(scaled >= -limit && scaled < limit)) throw std::out_of_range("stoull");
        const int64_t count = static_cast<int64_t>(scaled);
        return suffix.giga ? count * 1024 : count;
    }
    const unsigned long long count = std::stoull(value, nullptr, 10);
    if (count > static_cast<unsigned long long>(std::numeric_limits<int64_t>::max()) &&
        value.find('-') == std::string::npos) {
        throw std::out_of_range("stoull");
    }
    return static_cast<int64_t>(count);
}

std::string formatSizeValue(int64_t count, bool kiloOnly) {
    constexpr int64_t kKilo = 1024;
    constexpr int64_t kMega = 1024 * 1024;
    constexpr int64_t kGiga = 1024 * 1024 * 1024;
    if (count < kKilo) return std::to_string(count);
    const double value = static_cast<double>(count) + 0.5;
    if (count < kMega || kiloOnly) return scaledText(value / 1024.0, "k");
    if (count < kGiga) return scaledText(value / 1048576.0, "M");
    return scaledText(value / 1048576.0 / 1024.0, "G");
}

std::string formatByteSize(uint64_t count) {
    const double value = static_cast<double>(count);
    if (count <= 1048576ULL) return doubleToString(value / 1024.0, 1) + " KB";
    if (count <= 1073741824ULL) return doubleToString(value / 1048576.0, 1) + " MB";
    return doubleToString(value / 1073741824.0, 1) + " GB";
}

std::string boolToString(bool value) { return value ? "true" : "false"; }

bool parseBoolWord(const std::string& text, bool& value) {
    static const char* const trueWords[] = {"true", "True", "TRUE", "1", "ON", "On", "on"};
    static const char* const falseWords[] = {"false", "False", "FALSE", "0", "OFF", "Off", "off"};
    for (const char* word : trueWords) {
        if (text == word) {
            value = true;
            return true;
        }
    }
    for (const char* word : falseWords) {
        if (text == word) {
            value = false;
            return true;
        }
    }
    return false;
}

bool parseBoolWithDefault(const std::string& text, bool defaultValue) {
    if (text == "1") return true;
    if (text == "0") return false;
    if (text.empty()) return defaultValue;
    const std::string lower = asciiLower(text);
    if (lower == "true" || lower == "on") return true;
    if (lower == "false" || lower == "off") return false;
    logWarning("Can't parse boolean value '" + text + "'.  Using default value: '" + boolToString(defaultValue) +
               "'");
    return defaultValue;
}

std::string doubleToString(double value, int precision) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::fixed << std::setprecision(precision) << value;
    return out.str();
}

std::string pointerToString(const void* pointer) {
    std::ostringstream out;
    out << pointer;
    return out.str();
}

std::string toHexString(uint32_t value) {
    std::ostringstream out;
    out << "0x" << std::hex << value;
    return out.str();
}

std::string toHexStringPadded(uint64_t value, int minDigits) {
    std::ostringstream out;
    out << "0x" << std::hex << std::setfill('0') << std::setw(minDigits > 0 ? minDigits : 0) << value;
    return out.str();
}

std::string bitsToList(uint64_t mask) {
    std::string result;
    for (int bit = 0; bit < 64; ++bit) {
        if ((mask & (1ULL << bit)) == 0) continue;
        if (!result.empty()) result += ",";
        result += std::to_string(bit);
    }
    return result;
}

std::string formatMilliseconds(int64_t milliseconds) {
    if (milliseconds < 1000) return std::to_string(milliseconds) + "ms";
    char millis[8];
    std::snprintf(millis, sizeof millis, "%03d", static_cast<int>(milliseconds % 1000));
    return std::to_string(milliseconds / 1000) + "." + millis + "s";
}

std::string formatSeconds(int32_t seconds) {
    if (seconds < 60) return std::to_string(seconds) + "s";
    if (seconds < 3600) return std::to_string(seconds / 60) + "m " + std::to_string(seconds % 60) + "s";
    return std::to_string(seconds / 3600) + "h " + std::to_string((seconds % 3600) / 60) + "m " +
           std::to_string(seconds % 60) + "s";
}

std::string abbreviateText(const std::string& text, int32_t maxLength) {
    if (maxLength < 0 || text.size() <= static_cast<std::string::size_type>(maxLength)) return text;
    const std::string length = std::to_string(text.size());
    if (maxLength < 40) {
        const std::string::size_type head = maxLength > 0 ? static_cast<std::string::size_type>(maxLength - 1) : 0;
        return text.substr(0, head) + "[...], " + length + " bytes";
    }
    const std::string::size_type half = static_cast<std::string::size_type>(maxLength / 2);
    return text.substr(0, half - 1) + "\n[...]\n," + text.substr(text.size() - half) + " , " + length + " bytes";
}

std::string escapeForLog(const std::string& text, std::size_t maxBytes) {
    static const char hexDigits[] = "0123456789abcdef";
    const std::size_t shown = text.size() < maxBytes ? text.size() : maxBytes;
    std::string out;
    out.reserve(shown + 8);
    for (std::size_t i = 0; i < shown; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\\' || c == '\'' || c == '"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c > 0x7e) {
            out += "\\x";
            out += hexDigits[c >> 4];
            out += hexDigits[c & 0xf];
        } else {
            out += static_cast<char>(c);
        }
    }
    if (shown < text.size()) out += "...";
    return out;
}

std::string systemErrorText(int errorNumber) {
    char buffer[256];
    const char* text = strerrorResult(strerror_r(errorNumber, buffer, sizeof buffer), buffer);
    if (text == nullptr) return "Unknown error " + std::to_string(errorNumber);
    return text;
}

void setGlobalFlag() { globalFlag.store(true); }

void clearGlobalFlag() { globalFlag.store(false); }

}  // namespace orv
