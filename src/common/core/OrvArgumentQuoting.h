// Joining separate program arguments into one command text for log lines.
#pragma once

#include <string>
#include <vector>

namespace orv {

/// The argument unchanged when it is already enclosed in double quotes or holds
/// no blank, tab, line feed, vertical tab or double quote; otherwise enclosed
/// in double quotes with quotes and the backslashes before them escaped.
std::string quoteOneArgument(const std::string& argument);

/// The quoted arguments joined by single blanks.
std::string quoteArgument(const std::vector<std::string>& arguments);

}  // namespace orv
