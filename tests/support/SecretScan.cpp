#include "support/SecretScan.h"

#include <cctype>
#include <sstream>

#include <Poco/Base64Encoder.h>
#include <Poco/URI.h>
#include <Poco/UTF8String.h>

namespace orv::test {

namespace {

std::string base64(const std::string& text) {
    std::ostringstream out;
    Poco::Base64Encoder encoder(out);
    encoder.rdbuf()->setLineLength(0);
    encoder << text;
    encoder.close();
    return out.str();
}

// JSON string content with the non-ASCII bytes kept as UTF-8 (and "/" as it
// is or escaped, as serialisers differ).
std::string jsonEscapedUtf8(const std::string& text, bool escapeSlash) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '"' || c == '\\' || (escapeSlash && c == '/')) {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The text with the hexadecimal digits of its \u escapes in lower case.
std::string lowerHex(std::string text) {
    for (std::size_t at = text.find("\\u"); at != std::string::npos; at = text.find("\\u", at + 2))
        for (std::size_t i = at + 2; i < at + 6 && i < text.size(); ++i)
            text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    return text;
}

// One line of the text around a position, for the report.
std::string lineAround(const std::string& text, std::size_t at) {
    const std::size_t begin = text.rfind('\n', at);
    const std::size_t end = text.find('\n', at);
    const std::size_t from = begin == std::string::npos ? 0 : begin + 1;
    return text.substr(from, (end == std::string::npos ? text.size() : end) - from);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> encodedForms(const std::string& value) {
    std::string percent;
    Poco::URI::encode(value, "!#$&'()*+,/:;=?@[]\"<>{}", percent);
    std::string form = percent;
    for (std::size_t at = form.find("%20"); at != std::string::npos; at = form.find("%20", at))
        form.replace(at, 3, "+");
    std::string lowerPercent = percent;
    for (std::size_t at = lowerPercent.find('%'); at != std::string::npos; at = lowerPercent.find('%', at + 1))
        for (std::size_t i = at + 1; i < at + 3 && i < lowerPercent.size(); ++i)
            lowerPercent[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(lowerPercent[i])));
    // Poco escapes "/" and writes \u escapes in upper case; others do neither.
    const std::string unicodeEscaped = Poco::UTF8::escape(value, true);
    std::string slashKept = unicodeEscaped;
    for (std::size_t at = slashKept.find("\\/"); at != std::string::npos; at = slashKept.find("\\/", at))
        slashKept.erase(at, 1);
    const std::vector<std::pair<std::string, std::string>> all = {
        {"as it is", value},
        {"percent-encoded", percent},
        {"percent-encoded (lower case)", lowerPercent},
        {"form-encoded", form},
        {"base64", base64(value)},
        {"JSON-escaped", jsonEscapedUtf8(value, false)},
        {"JSON-escaped (slash too)", jsonEscapedUtf8(value, true)},
        {"JSON-escaped (\\u)", unicodeEscaped},
        {"JSON-escaped (\\u, slash kept)", slashKept},
        {"JSON-escaped (\\u, lower case)", lowerHex(unicodeEscaped)},
        {"JSON-escaped (\\u, lower case, slash kept)", lowerHex(slashKept)},
    };
    std::vector<std::pair<std::string, std::string>> forms;
    // A run of letters and digits survives every encoding and any partial
    // decoding of the rest; eight or more of them are distinctive.
    std::vector<std::pair<std::string, std::string>> withParts = all;
    std::string run;
    for (std::size_t i = 0; i <= value.size(); ++i) {
        if (i < value.size() && std::isalnum(static_cast<unsigned char>(value[i]))) {
            run += value[i];
            continue;
        }
        if (run.size() >= 8 && run != value) withParts.push_back({"its part '" + run + "'", run});
        run.clear();
    }
    for (const auto& candidate : withParts) {
        bool seen = candidate.second.empty();
        for (const auto& kept : forms) seen = seen || kept.second == candidate.second;
        if (!seen) forms.push_back(candidate);
    }
    return forms;
}

std::string findSecrets(const std::string& text, const std::string& where, const std::vector<Secret>& secrets) {
    std::string found;
    for (const Secret& secret : secrets) {
        for (const auto& [formName, form] : encodedForms(secret.value)) {
            const std::size_t at = text.find(form);
            if (at == std::string::npos) continue;
            found += secret.name + " (" + formName + ") in " + where + ": " + lineAround(text, at) + "\n";
        }
    }
    return found;
}

}  // namespace orv::test
