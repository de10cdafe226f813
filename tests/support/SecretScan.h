// Looks for secrets in a text the client wrote (a log file, its console
// output): each value as it is, in the encodings it may take on its way
// (percent-encoded in either case, form-encoded, base64, JSON-escaped with
// and without \u escapes and "/" escaped or not) and by each of its runs of
// eight or more letters and digits, which survive any encoding and any
// partial decoding of the rest.
//
// Threading: pure functions.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace orv::test {

struct Secret {
    std::string name;
    std::string value;
};

/// The value and its encoded forms and distinctive parts, each with its
/// name ("as it is", "base64", "its part 'x'" ...), no form twice.
std::vector<std::pair<std::string, std::string>> encodedForms(const std::string& value);

/// Every secret found in the text in any of its forms: one report line each
/// (the secret, the form, `where`, and the line that carried it); empty when
/// the text is clean.
std::string findSecrets(const std::string& text, const std::string& where, const std::vector<Secret>& secrets);

}  // namespace orv::test
