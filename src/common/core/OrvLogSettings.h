// The log settings and the set-up of the process-wide logger.
//
// The start-up calls setLogLevel (only when the log-level option was given,
// before the logger exists) and then initLogFile once. From then on every log
// helper writes to the log file and, unless the client runs as a daemon, to
// standard output. When the configured file cannot be written, a dated file
// in the temporary directory is used instead.
//
// Threading: everything here runs on the start-up thread before other threads
// exist, except setLogLevel and onLogLevelChanged, which only change the
// logger's level word.
#pragma once

#include <string>

namespace orv {

class ConfigIntValue;
class ConfigShellStringValue;
class ConfigStringValue;

/// "Server.Log.Level": the logger's level name.
ConfigStringValue& logLevelSetting();
/// "Client.Log.Format": the POCO pattern of a file line.
ConfigStringValue& logFormatSetting();
/// "Client.Log.FileSize": kilobytes at which the log file is rotated.
ConfigIntValue& logFileSizeSetting();
/// "Client.Log.FileNumber": archived files kept after a rotation.
ConfigIntValue& logFileNumberSetting();
/// "Server.Log.FileName", created on first need and never deleted.
ConfigShellStringValue& logFileNameSetting();

/// Registers the log settings, detaches standard error (unless console
/// logging is disabled; it then refers to /dev/null) and creates the logger
/// over the configured log file,
/// or over the fall-back file in the temporary directory. `fileName` (the
/// log-file option, empty when none) names the file for this run. Returns
/// whether a log file is in use; without one, lines keep going to standard
/// output.
bool initLogFile(const std::string& firstLine, const std::string& fileName);

/// Stores the level name in "Server.Log.Level" (quietly: without a change
/// line) and, when the logger exists, applies it to the logger too.
void setLogLevel(const std::string& levelName, bool quiet);

/// Change callback of "Server.Log.Level": sets the value and applies the
/// entry's text to the logger, which must exist. Always true.
bool onLogLevelChanged(const std::string& key, const std::string& newValue, bool& unusedA,
                       bool& unusedB);

/// First use of the log settings; decides the log file's path (see
/// logFilePath). Always true.
bool registerLogSettings(const std::string& fileName);

/// Creates and configures the logger for one log file; false (and no logger)
/// when the file cannot be written or configuring it failed. With
/// `sharedDirectory` the file lies in a directory that others can write to:
/// it is then created exclusively or used only when it is ours.
bool initLogging(const std::string& firstLine, const std::string& path, bool sharedDirectory = false);

/// Whether the log file can be opened for appending; a missing file in a
/// writable directory is created empty with mode 0600. Links are refused.
bool canWriteLogFile(const std::string& path);

/// canWriteLogFile for a file in a shared directory: the file is created with
/// O_EXCL and mode 0600, or, when it exists, accepted only as a regular file
/// of the effective user with a single link.
bool canWriteSharedLogFile(const std::string& path);

/// Writes the text as an information line; false only when writing threw.
bool logFirstLine(const std::string& text);

/// A console-only logger over the POCO logger "ORV"; opens no file.
bool initLogger(const std::string& firstLine);
/// Writes the last line, closes and withdraws the logger (kept alive for
/// threads that still hold it); later lines go to standard output. Always true.
bool shutdownLogger(const std::string& lastLine);
/// shutdownLogger("Shutting down").
bool shutdownLogging();

/// The current text of "Server.Log.Level", without loading it.
std::string getLogLevelText();
/// Names the log file (creating the file-name setting with that default when
/// it does not exist yet).
void setLogFileName(const std::string& name);

/// Keeps the logger off standard output and standard error open.
void disableConsoleLogging();
bool isConsoleLoggingDisabled();

/// The log directory found by registerLogSettings, ending in "/".
const std::string& logDirectory();
/// The full path of the log file in use (or tried last).
const std::string& logFilePath();

}  // namespace orv
