// MD5 digests of files and texts, and unique temporary file names.
// Threading: all functions are reentrant and keep no state.
#pragma once

#include <string>

namespace orv {

/// The MD5 digest of the file's content as 32 lower-case hexadecimal digits
/// (the path normalised first, links followed), or the empty text when the
/// file cannot be opened. Reads as many bytes as the file's size says.
std::string fileMd5Hex(const std::string& path);

/// The MD5 digest of the text's bytes up to its first NUL byte, as 32
/// lower-case hexadecimal digits.
std::string textMd5Hex(const std::string& text);
std::string textMd5Hex(const char* text);

/// "/tmp/<prefix>-<random token>.<process id>". The file is not created.
std::string makeTempFileName(const std::string& prefix);

}  // namespace orv
