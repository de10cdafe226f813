// The client's central settings and three process-wide texts.
//
// Each setting is a process-wide entry created before main runs; it registers
// and loads on its first use (readers call its get()), so the file written in
// a run holds the settings used in it. The entries are never destroyed, so a
// thread that still reads one while the process exits reads a live object.
//
// Threading: the entries are safe to read from any thread (ConfigEntry.h);
// sessionCookieValue is guarded; startupWarningText and quickTestColourFormat
// are set by main before other threads start and only read afterwards.
#pragma once

#include <mutex>
#include <string>

#include "common/config/ConfigBoolValue.h"
#include "common/config/ConfigFilePathValue.h"
#include "common/config/ConfigIntValue.h"
#include "common/config/ConfigStringValue.h"

namespace orv {

// --- the screen session ---
/// `Client.Debug.ReportInterval`: every N-th statistics report is also logged
/// at trace level. At least 1, so it can divide.
extern ConfigIntValue& configDebugReportInterval;

// --- the central client unit ---
extern ConfigStringValue& configH264Profile;           ///< `Client.h264Profile`, "BASE"
extern ConfigStringValue& configUserConfigFile;        ///< `Client.User.ConfigFile`
extern ConfigBoolValue& configParallelDecoding;        ///< `Client.ParallelDecoding`, true
extern ConfigBoolValue& configDoubleBuffering;         ///< `Client.DoubleBuffering`, true
extern ConfigStringValue& configConnectUrl;            ///< `Client.ConnectUrl`, empty
extern ConfigStringValue& configUsername;              ///< `Client.Username`, empty
/// `Client.Password`: a secret, never written to a file or shown in a log line.
extern ConfigPasswordValue& configPassword;
extern ConfigBoolValue& configKioskModeEnabled;        ///< `Client.KioskMode.Enabled`, false
extern ConfigStringValue& configBrokerUsername;        ///< `Server.Broker.Username`, "broker"
/// `Client.Broker.Password`: a secret, never written to a file or shown in a log line.
extern ConfigPasswordValue& configBrokerPassword;
extern ConfigBoolValue& configIgnoreCertificateError;  ///< `Client.IgnoreCertificateError`, false
/// Optional shader source files (empty: the built-in shader).
extern ConfigFilePathValue& configVShaderYUV420p;  ///< `Client.OpenGL.VShaderYUV420p`
extern ConfigFilePathValue& configFShaderYUV420p;  ///< `Client.OpenGL.FShaderYUV420p`
extern ConfigFilePathValue& configVShaderYUV444p;  ///< `Client.OpenGL.VShaderYUV444p`
extern ConfigFilePathValue& configFShaderYUV444p;  ///< `Client.OpenGL.FShaderYUV444p`
extern ConfigFilePathValue& configVShaderRGB;      ///< `Client.OpenGL.VShaderRGB`
extern ConfigFilePathValue& configFShaderRGB;      ///< `Client.OpenGL.FShaderRGB`
extern ConfigFilePathValue& configVShaderRGBp;     ///< `Client.OpenGL.VShaderRGBp`
extern ConfigFilePathValue& configFShaderRGBp;     ///< `Client.OpenGL.FShaderRGBp`
extern ConfigFilePathValue& configVShaderNV12;     ///< `Client.OpenGL.VShaderNV12`
extern ConfigFilePathValue& configFShaderNV12;     ///< `Client.OpenGL.FShaderNV12`
extern ConfigBoolValue& configNativeDecoding;      ///< `Client.nativeDecoding`, true
extern ConfigBoolValue& configHwColorConversion;   ///< `Client.hwColorConversion`, true
/// `Client.Encoding`: encoding, colour format and bits, "0,0,8".
extern ConfigStringValue& configEncoding;
extern ConfigBoolValue& configPersistentStorage;   ///< `Client.PersistentStorage`, true
/// `Client.openGLRenderMode`: "normal" or "quads" (default).
extern ConfigStringValue& configOpenGLRenderMode;

/// A text that one thread writes while others read it.
class SharedText {
public:
    /// A copy of the text.
    std::string get() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }
    void set(std::string text) {
        std::lock_guard<std::mutex> lock(mutex_);
        text_.swap(text);
    }

private:
    mutable std::mutex mutex_;
    std::string text_;
};

/// Shown in window titles when not empty ("WARNING: OpenGL support missing").
extern std::string startupWarningText;
/// The session cookie's value: set by the browser view's cookie handler (GUI
/// thread), read by each server connection when it opens a WebSocket.
extern SharedText sessionCookieValue;
/// The colour format of the quick OpenGL test, "0" unless an option sets it.
extern std::string quickTestColourFormat;

}  // namespace orv
