// Preparing the command line and the environment of a program about to be
// started: splitting a command text with quoting, quoting a text, "~/" of a
// given user, the guest placeholders (${GUEST_DISPLAY} and the others), and
// null-terminated environment arrays built from a configuration section.
//
// Environment arrays are heap arrays of heap texts "NAME=value" ended by a
// null pointer, allocated with malloc/strdup and released with
// freeStringArray. Log lines name environment entries, never their values.
//
// Threading: all functions are reentrant; the configuration passed to
// buildProgramEnvironment must not change meanwhile.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <Poco/StringTokenizer.h>

namespace Poco::Util {
class AbstractConfiguration;
}

namespace orv {

/// The arguments of a command text: split at blanks, a section between
/// double quotes or apostrophes (up to the same character, or the end of
/// the text) stays one argument, and a token enclosed in a matching pair of
/// quotes loses them. No other quoting or escape exists.
std::unique_ptr<Poco::StringTokenizer> splitCommandLine(const std::string& command);

/// The text unchanged when it begins and ends with a double quote, otherwise
/// with a double quote added at each end.
std::string quoteText(const std::string& text);

/// The entries of a null-terminated array joined with single blanks; empty
/// for a null array.
std::string joinArguments(const char* const* arguments);

/// Frees every entry and the array, sets the pointer to null; true.
bool freeStringArray(char**& array);

/// One trace line per entry: prefix, ": Env ", the index, ": " and the
/// entry's name (the part before "="; the value is never logged). For a
/// null array: prefix and ": Env empty". Nothing below the trace level or
/// while no logger exists.
void logEnvironment(const std::string& prefix, const char* const* environment);

/// A path beginning with "~/" with the "~" replaced by the home directory of
/// the named user (a warning line when the user has no account record, and
/// the path kept); the result normalised in Unix form.
std::string expandUserHomeDirectory(const std::string& path, const std::string& userName);

/// The text with the first occurrence of each guest placeholder replaced, in
/// this order: ${GUEST_DISPLAY} and ${HOST_DISPLAY} (":" put in front when
/// missing), ${USERNAME}, ${HOSTNAME} (the short host name), ${GUEST_WIDTH},
/// ${GUEST_HEIGHT}, ${GUEST_PIXELS}, ${GUEST_DPI}, ${USERID}, ${GROUPID},
/// ${HOME}, ${LANG}, ${GPU_ID} and ${ENVSTRING} (the environment array
/// joined with blanks; only when an array is given).
std::string substituteGuestVariables(std::string text, std::string userName, std::string userId,
                                     std::string homeDirectory, std::string groupId, std::string guestDisplay,
                                     std::string hostDisplay, std::string guestWidth, std::string guestHeight,
                                     std::string guestPixels, std::string guestDpi, std::string language,
                                     std::string gpuId, const char* const* environment);

/// Builds `environment`: "PATH=" and the PATH value first, then one
/// "name=value" per direct sub-key of `sectionKey` in `config` (values
/// expanded by the configuration, then their guest placeholders replaced),
/// then the direct entries (placeholders replaced), then a null. False (and
/// a null array) only when memory runs out. Exceptions of the configuration
/// reach the caller. The caller releases the array with freeStringArray.
bool buildProgramEnvironment(const std::string& sectionKey, char**& environment, const std::string& userName,
                             const std::string& userId, const std::string& homeDirectory,
                             const std::string& groupId, const std::string& guestDisplay,
                             const std::string& hostDisplay, const std::string& pathValue,
                             const std::string& logPrefix, const std::string& guestWidth,
                             const std::string& guestHeight, const std::string& guestPixels,
                             const std::string& guestDpi, const std::string& language, const std::string& gpuId,
                             const std::vector<std::string>& directEntries,
                             const Poco::Util::AbstractConfiguration& config);

}  // namespace orv
