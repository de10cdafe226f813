#include "common/core/OrvArgumentQuoting.h"

namespace orv {

std::string quoteOneArgument(const std::string& argument) {
    const bool enclosed = argument.size() >= 2 && argument.front() == '"' && argument.back() == '"';
    if (enclosed || argument.find_first_of(" \t\n\v\"") == std::string::npos) return argument;

    std::string result = "\"";
    for (std::size_t i = 0;; ++i) {
        std::size_t backslashes = 0;
        while (i < argument.size() && argument[i] == '\\') {
            ++backslashes;
            ++i;
        }
        if (i == argument.size()) {
            // Doubled so that they do not escape the closing quote.
            result.append(backslashes * 2, '\\');
            break;
        }
        if (argument[i] == '"') {
            result.append(backslashes * 2 + 1, '\\');
        } else {
            result.append(backslashes, '\\');
        }
        result += argument[i];
    }
    result += '"';
    return result;
}

std::string quoteArgument(const std::vector<std::string>& arguments) {
    std::string result;
    for (const std::string& argument : arguments) {
        if (result.empty()) {
            result = quoteOneArgument(argument);
        } else {
            result += ' ';
            result += quoteOneArgument(argument);
        }
    }
    return result;
}

}  // namespace orv
