#pragma once

// Values put into the scripts the client runs in its pages.
//
// Every text that reaches a script goes in as a JSON string literal, so no
// quote, backslash, line break or line separator in it can end the literal
// or add code.
//
// Threading: pure functions, any thread.

#include <string>

#include <QString>

/// The text as a double-quoted JavaScript string literal: quotes, backslashes
/// and control characters escaped, U+2028 and U+2029 as \u escapes.
QString scriptStringLiteral(const QString& text);
/// The same for UTF-8 text.
QString scriptStringLiteral(const std::string& utf8);
