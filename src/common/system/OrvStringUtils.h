// Text, number and boolean helpers: replacing parts of a text, byte sizes
// with k/M/G suffixes, boolean words, fixed-point, pointer and hexadecimal
// forms, bit lists, durations, the escaping of markup characters for the
// configuration file, the shortening and escaping of texts for log lines and
// the system's text for an error number.
//
// Texts are byte strings; nothing here decodes UTF-8, and letter case is
// folded only where stated, and then only for A to Z.
//
// Threading: every function is reentrant; the only shared state is the
// process-wide flag at the end, an atomic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orv {

/// Every occurrence of `search` replaced by `replacement`, scanning once from
/// the left: the search resumes behind each inserted replacement, so inserted
/// text is never searched again. An empty search text changes nothing.
std::string replaceAll(std::string text, const std::string& search, const std::string& replacement);

/// Replaces, in place, the first occurrence of `search` at or after `start`
/// and returns the text. Throws std::out_of_range when `start` lies beyond
/// the end of the text.
std::string& replaceFirst(std::string& text, const std::string& search, const std::string& replacement,
                          std::string::size_type start);

/// Escapes, in place, "&" (first, so that escapes stay unambiguous), then ">"
/// and "<" as XML entities, for values written into the configuration file.
/// Quotes are left as they are.
void escapeXmlBrackets(std::string& text);

/// The reverse of escapeXmlBrackets: "&gt;", "&lt;" and then "&amp;".
void unescapeXmlBrackets(std::string& text);

/// A byte count from a text with an optional suffix: "k" (1024), "m"/"M"
/// (1024^2) or "g"/"G" (1024^3), each letter searched anywhere in the text in
/// that order; the text before the first letter found is read with strtod
/// (no number reads as 0) and the product rounded. Without a suffix the text
/// is read with std::stoull in base 10. A capital K is no suffix.
/// Throws std::invalid_argument ("stoull") when a text without suffix holds
/// no digits, std::out_of_range ("stoull") when the count does not fit in a
/// signed 64-bit number.
int64_t parseSizeValue(const char* text);

/// The count as text: up to 1023 plain; below 1024^2 (or any larger count
/// when `kiloOnly`) in "k"; below 1024^3 in "M"; else in "G". Scaled values
/// carry one tenth digit that never rounds up into the next whole number
/// ("1023.9k" for 1048575). parseSizeValue reads every text written here.
std::string formatSizeValue(int64_t count, bool kiloOnly);

/// The count with one decimal and " KB" (up to 1024^2), " MB" (up to 1024^3)
/// or " GB".
std::string formatByteSize(uint64_t count);

/// "true" or "false".
std::string boolToString(bool value);

/// Recognises exactly "true", "True", "TRUE", "1", "ON", "On", "on" (true) and
/// "false", "False", "FALSE", "0", "OFF", "Off", "off" (false), storing the
/// value and returning true. Any other text leaves `value` untouched and
/// returns false.
bool parseBoolWord(const std::string& text, bool& value);

/// "1", "true", "on" (any ASCII case) give true; "0", "false", "off" give
/// false; the empty text gives the default silently; any other text gives the
/// default with a warning line.
bool parseBoolWithDefault(const std::string& text, bool defaultValue);

/// Fixed-point notation with exactly `precision` digits after the ".".
std::string doubleToString(double value, int precision);

/// The pointer as a stream writes it: "0x" and lower-case digits, "0" for null.
std::string pointerToString(const void* pointer);

/// "0x" and the lower-case hexadecimal digits without leading zeros.
std::string toHexString(uint32_t value);

/// "0x" and the lower-case hexadecimal digits, zero-padded to `minDigits`.
std::string toHexStringPadded(uint64_t value, int minDigits);

/// The numbers of the set bits (bit 0 least significant), ascending, joined
/// by "," ("0,1,3" for 11; empty for 0).
std::string bitsToList(uint64_t mask);

/// Below 1000: the count and "ms"; else seconds, ".", three millisecond
/// digits and "s" ("1.005s").
std::string formatMilliseconds(int64_t milliseconds);

/// "59s", "2m 5s", "1h 0m 7s"; hours without upper bound, no leading zeros.
std::string formatSeconds(int32_t seconds);

/// The text unchanged when it has at most `maxLength` bytes (a negative
/// maximum never shortens). Otherwise, for a maximum below 40, its first
/// (maximum - 1) bytes, "[...], ", the length and " bytes"; from 40 on, its
/// first (maximum/2 - 1) bytes, "\n[...]\n,", its last maximum/2 bytes,
/// " , ", the length and " bytes".
std::string abbreviateText(const std::string& text, int32_t maxLength);

/// A text from outside (a peer, a file) made safe for one log line: at most
/// `maxBytes` bytes of it, with a backslash put before every backslash and
/// every single or double quote, every other byte below 0x20 or above 0x7e
/// written as "\xNN" (two lower-case hex digits), and "..." behind it when the
/// text was cut. The result holds no line break and no NUL, and reads
/// unambiguously between quotes.
std::string escapeForLog(const std::string& text, std::size_t maxBytes);

/// The system's description of an error number, as strerror gives it
/// ("Unknown error N" for a number it does not know). Safe to call from
/// several threads at once; not for use between fork and exec.
std::string systemErrorText(int errorNumber);

/// Sets and clears one process-wide flag (false at start).
void setGlobalFlag();
void clearGlobalFlag();

}  // namespace orv
